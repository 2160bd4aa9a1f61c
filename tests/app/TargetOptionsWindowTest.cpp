// The target options dialog as a person sees it: shown in a real modal
// window for a Microsoft-style and for a GNU target, every tab opened in
// turn, its controls whole, apart and inside the window, the window on the
// screen. Each tab's picture is kept in the test output folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IsolatedConfig.h"
#include "build/BuildModel.h"
#include "build/CppCompilerSettings.h"
#include "build/cpp/CppTargetOptions.h"
#include "larkwin/TestSeams.h"
#include "larkwin/Testing.h"

namespace TargetOptionsWindowTestLocal {

using namespace larkwin::testing;

namespace {

struct RealPrompts {
    RealPrompts() { Script::get().uninstall(); }
    ~RealPrompts() { Script::get().install(); }
};

// Not counted: the "..." buttons, which keep their small size by design
// (the style asks 80 pixels of any push button, though three dots fit),
// and the scroll arrows the toolkit draws at the end of the strip of tabs.
// Every other fault counts, on the offscreen platform too, whose text
// measures wider than a real display's.
bool isExpected(const std::string& line) {
    return line.rfind("QPushButton '...' cut:", 0) == 0 || line.rfind("QToolButton cut:", 0) == 0 ||
           line == "QToolButton overlaps QToolButton";
}

void addFaults(std::vector<std::string>& out, const std::string& tab, const std::vector<std::string>& faults) {
    for (const std::string& line : faults)
        if (!isExpected(line)) out.push_back(tab + ": " + line);
}

// Shows the dialog, opens every tab and answers the faults seen, one line
// each; the tabs it reached go to tabsSeen.
std::vector<std::string> faultsOfEveryTab(Dlg_CppTargetOptions* dialog, const std::string& name, int* tabsSeen) {
    RealPrompts real;
    std::vector<std::string> faults;
    afterModalShows([&] {
        *tabsSeen = modalTabCount();
        for (int i = 0; i < *tabsSeen; ++i) {
            if (!selectModalTab(i)) {
                faults.push_back("tab " + std::to_string(i) + " cannot be opened");
                continue;
            }
            std::string tab = std::to_string(i + 1) + " " + dialog->getPageTitle(i).c_str();
            addFaults(faults, tab, layoutFaults(nullptr));
            EXPECT_FALSE(grabWindowOf(dialog->getPage(i)->getContainer(), name + "-" + std::to_string(i + 1)).empty());
        }
    });
    dialog->doModal();
    EXPECT_TRUE(sawModal());
    return faults;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

class TargetOptionsWindowTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        registerBuildModelClasses();
        registerCppCompilerSettingsClasses();
    }
    void TearDown() override { releaseCppCompilerSettings(); }
    IsolatedConfig m_config;
};

TEST_P(TargetOptionsWindowTest, EveryTabShowsWhole) {
    SmartObject<BuildProject> project = makeObject<BuildProject>();
    project->m_name = "Hello";
    SmartObject<BuildTarget> target = makeObject<BuildTarget>();
    target->m_name = String("Hello - ") + GetParam();
    project->add(target.get());
    SmartObject<Dlg_CppTargetOptions> dialog(new Dlg_CppTargetOptions(target.get()));
    std::string name = dialog->getCompilerType() == 0 ? "target-options-microsoft" : "target-options-gnu";
    int tabs = 0;
    EXPECT_EQ(joined(faultsOfEveryTab(dialog.get(), name, &tabs)), "");
    EXPECT_EQ(tabs, dialog->getCompilerType() == 0 ? 13 : 5);
    EXPECT_FALSE(target->m_isModified) << "closed with Escape: nothing saved";
}

INSTANTIATE_TEST_SUITE_P(Configurations, TargetOptionsWindowTest, ::testing::Values("Win32 Debug", "GNU Win32 Debug"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.index == 0 ? "Microsoft" : "Gnu");
                         });

}  // namespace

}  // namespace TargetOptionsWindowTestLocal
