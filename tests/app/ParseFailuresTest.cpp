// A text file whose parser gives up (a log that is not a W3C extended web
// log) opened in the data-file viewer as the workbench opens it: the file
// still shows as text, and the project log the user sees says which file
// could not be parsed and what the parser said.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Registration.h"
#include "FolderFilesTest.h"
#include "TempDir.h"
#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "filesets/FileSetType.h"
#include "revisions/workspace/Project.h"
#include "larkwin/TabSheet.h"
#include "viewers/TabDataFileViewer.h"

namespace ParseFailuresTestLocal {

namespace {

std::string text(const String& s) { return s.c_str() ? s.c_str() : ""; }

const char kSyslog[] =
    "Dec 15 08:59:01 host sshd[123]: Accepted publickey for ann from 10.0.0.5 port 52222 ssh2\n"
    "Dec 15 08:59:02 host CRON[456]: (root) CMD (run-parts /etc/cron.hourly)\n";

const char kWebLog[] =
    "#Software: Microsoft Internet Information Services 6.0\n"
    "#Fields: date time s-sitename s-computername s-ip cs-method cs-uri-stem cs-uri-query s-port cs-username "
    "c-ip cs-version cs(User-Agent) cs(Cookie) cs(Referer) cs-host sc-status sc-substatus sc-win32-status "
    "sc-bytes cs-bytes time-taken\n"
    "2026-12-15 08:00:01 W3SVC1 WEB1 10.0.0.1 GET /index.html - 80 - 10.0.0.5 HTTP/1.1 Mozilla/5.0 - - "
    "www.example.com 200 0 0 1024 300 15\n";

class ParseFailuresTest : public FolderFilesTest {
protected:
    static void SetUpTestSuite() { registerAll(); }
    // The lines the log gained while the file was shown, and its tabs.
    std::vector<std::string> show(DataFile* shown, std::vector<std::string>* tabs) {
        SmartObject<TabDataFileViewer> view = createObjectAs<TabDataFileViewer>(String("TabDataFileViewer"));
        view->setOwner(m_actions.get());
        ProjectLog* log = m_actions->getProjectLog();
        int before = log->getCount();
        view->showFile(shown);
        std::vector<std::string> lines;
        for (int i = before; i < log->getCount(); ++i) lines.push_back(text(log->getItem(i)->toString()));
        ITabSheet* sheet = view->getTabSheet();
        for (int i = 0; sheet && i < sheet->getTabCount(); ++i) tabs->push_back(text(sheet->getTitle(i)));
        return lines;
    }
};

}  // namespace

TEST_F(ParseFailuresTest, ALogTheParserGivesUpOnSaysSoEachTimeItIsShown) {
    DataFile* syslog = file("syslog.log", kSyslog);
    ASSERT_TRUE(syslog);
    for (int time = 0; time < 2; ++time) {
        SCOPED_TRACE(time);
        std::vector<std::string> tabs;
        EXPECT_EQ(show(syslog, &tabs), std::vector<std::string>{(m_dir / "syslog.log") + " could not be parsed: Error::"});
        EXPECT_EQ(tabs, (std::vector<std::string>{"View", "Token Dictionary "})) << "the text still shows";
    }

    DataFile* web = file("web.log", kWebLog);
    ASSERT_TRUE(web);
    std::vector<std::string> tabs;
    EXPECT_EQ(show(web, &tabs), std::vector<std::string>{}) << "a log that parses adds no line";
    EXPECT_EQ(tabs, (std::vector<std::string>{"View", "Objects", "Token Dictionary "}));
}

// A run that logs at a position of its own has the failure inside its timing
// entry; it is not told a second time at the top of the log.
TEST_F(ParseFailuresTest, ARunWithItsOwnLogPositionHasTheFailureInsideItsEntry) {
    DataFile* syslog = file("syslog.log", kSyslog);
    ASSERT_TRUE(syslog);
    ProjectLog* log = m_actions->getProjectLog();
    int before = log->getCount();
    EXPECT_FALSE(m_actions->runAction(String("parse"), syslog, true, nullptr));
    ASSERT_EQ(log->getCount(), before + 1);
    SmartObject<LogItem> entry = log->getItem(before);
    EXPECT_EQ(text(entry->toString()).rfind("parse syslog.log", 0), 0u) << text(entry->toString());
    std::vector<std::string> inside;
    for (int i = 0; i < entry->getChildCount(); ++i) inside.push_back(text(entry->getChild(i)->toString()));
    EXPECT_EQ(inside.back(), "Error::");
}

}  // namespace ParseFailuresTestLocal
