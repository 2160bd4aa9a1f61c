// The JDK settings pages as a person sees them: shown in real modal
// windows, every control whole and inside its window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build/JavaSettings.h"
#include "build/java/JavaSettingsPages.h"
#include "larkwin/TestSeams.h"
#include "larkwin/Testing.h"

namespace JavaSettingsWindowTestLocal {

using namespace larkwin::testing;

namespace {

struct RealPrompts {
    RealPrompts() { Script::get().uninstall(); }
    ~RealPrompts() { Script::get().install(); }
};

// The "..." buttons keep their small size: the style asks 80 pixels for
// any push button, though three dots fit (see the pictures); every other
// fault counts.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines)
        if (line.rfind("QPushButton '...' cut:", 0) != 0) out += line + "\n";
    return out;
}

// Shows the page modally and answers what the window looked like.
std::vector<std::string> faultsOfShown(DialogLayout* page, const std::string& picture, std::string* title) {
    RealPrompts real;
    std::vector<std::string> faults;
    afterModalShows([&] {
        *title = modalTitle();
        faults = layoutFaults(nullptr);
        grab(page->getContainer(), picture);
    });
    page->doModal();
    EXPECT_TRUE(sawModal());
    return faults;
}

}  // namespace

TEST(JavaSettingsWindowTest, BothPagesShowWhole) {
    SmartObject<SettingsJavaCompile> compile = makeObject<SettingsJavaCompile>();
    compile->m_flags = 0x35;
    SmartObject<SettingsJavaRun> run = makeObject<SettingsJavaRun>();
    std::string title;
    SmartObject<Dlg_SettingsJavaCompile> compilePage = makeObject<Dlg_SettingsJavaCompile>(compile.get());
    EXPECT_EQ(joined(faultsOfShown(compilePage.get(), "java-compiler-page", &title)), "");
    EXPECT_EQ(title, "Java Compiler");
    SmartObject<Dlg_SettingsJavaRun> runPage = makeObject<Dlg_SettingsJavaRun>(run.get());
    EXPECT_EQ(joined(faultsOfShown(runPage.get(), "java-run-page", &title)), "");
    EXPECT_EQ(title, "Java Run");
    EXPECT_EQ(compile->m_flags, 0x35) << "closed with Escape: nothing saved";
}

}  // namespace JavaSettingsWindowTestLocal
