/*
 * Checks how WendleSettings keeps the current file name, the recent files and the two show flags.
 * One call to setFileName updates both name and list, so the cases compare the two after a series
 * of calls.
 */
#include <gtest/gtest.h>

#include <string>

#include "WendleSettings.h"

namespace WendleSettingsTestLocal {

namespace {

// Joins the names in index order, so one comparison covers order, content and count; an empty list
// gives an empty string.
std::string recent(const WendleSettings& settings) {
    std::string out;
    for (int i = 0; i < settings.getRecentCount(); ++i) out += std::string(i ? "," : "") + settings.getRecentFile(i).c_str();
    return out;
}

}  // namespace

TEST(WendleSettingsTest, RecentListKeepsLastUseLastWithoutDuplicates) {
    struct Case {
        std::vector<const char*> names;
        const char* list;
        const char* current;
    };
    // In the first case the second "a" moves the existing entry behind "b", giving "b,a". An empty
    // name clears the current name but leaves the list as it was.
    const Case cases[] = {
        {{"a", "b", "a"}, "b,a", "a"},
        {{"a", "b", "a", "a"}, "b,a", "a"},
        {{"a", "b", ""}, "a,b", ""},
        {{"a", "A"}, "a,A", "A"},  // names compare exactly
        {{"x", "y", "z", "y", "x"}, "z,y,x", "x"},
    };
    for (const Case& c : cases) {
        WendleSettings settings;
        for (const char* name : c.names) settings.setFileName(String(name));
        EXPECT_EQ(recent(settings), c.list);
        EXPECT_STREQ(settings.m_fileName.c_str(), c.current);
    }
}

TEST(WendleSettingsTest, EmptyNameMakesNoList) {
    WendleSettings settings;
    settings.setFileName(String(""));
    EXPECT_FALSE(settings.hasRecentFiles());
    EXPECT_STREQ(settings.m_fileName.c_str(), "");
    settings.setFileName(String("w.src"));
    EXPECT_TRUE(settings.hasRecentFiles());
}

TEST(WendleSettingsTest, NewSettingsAreEmptyAndFlagsAreTwoBits) {
    WendleSettings settings;
    EXPECT_EQ(settings.m_x, 0);
    EXPECT_EQ(settings.m_flags, 0);
    EXPECT_TRUE(settings.m_fontName.isEmpty());
    // The status bar holds bit 2 and the tool bar bit 1: the flags go 2, 3, then 1, so clearing
    // one keeps the other.
    settings.setShowStatusBar(true);
    EXPECT_EQ(settings.m_flags, 2);
    settings.setShowToolBar(true);
    settings.setShowStatusBar(false);
    EXPECT_EQ(settings.m_flags, 1);
    EXPECT_TRUE(settings.isShowToolBar());
}

}  // namespace WendleSettingsTestLocal
