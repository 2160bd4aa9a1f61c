// A fresh disk folder whose files a test shows in the data-file viewer as
// selecting them in the Files tree shows them, with the program's viewers
// (the compound-document viewer among them): the lines the project log
// gains meanwhile and the tabs the viewer shows.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Registration.h"
#include "TempDir.h"
#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "filesets/FileSet.h"
#include "filesets/FileSetType.h"
#include "larkwin/TabSheet.h"
#include "viewers/TabDataFileViewer.h"

class ShownFileTest : public testing::Test {
protected:
    struct Shown {
        std::vector<std::string> logged;
        int tabs = 0;  // -1: no tab sheet
    };

    static void SetUpTestSuite() { registerAll(); }
    void SetUp() override {
        m_actions = makeObject<ObjectActions>();
        m_actions->setDocViewerRegistry(nullptr);
        SmartObject<DirFileSetType> driver = makeObject<DirFileSetType>();
        m_root = makeObject<RootFileSet>(String(m_dir.path().c_str()), static_cast<IFileSetActions*>(driver.get()));
    }

    // The folder's node of the name, the folder read again.
    DataFile* node(const std::string& name) {
        m_root->unload();
        return m_root->findFileByPath(String(("/" + name).c_str()));
    }
    // The file written with the bytes, then its node.
    DataFile* file(const std::string& name, const std::string& bytes) {
        TempDir::write(m_dir / name, bytes);
        return node(name);
    }

    Shown show(DataFile* file) {
        SmartObject<TabDataFileViewer> view = createObjectAs<TabDataFileViewer>(String("TabDataFileViewer"));
        view->setOwner(m_actions.get());
        ProjectLog* log = m_actions->getProjectLog();
        int before = log->getCount();
        view->showFile(file);
        Shown shown;
        for (int i = before; i < log->getCount(); ++i) {
            String line = log->getItem(i)->toString();
            shown.logged.push_back(line.c_str() ? line.c_str() : "");
        }
        shown.tabs = view->getTabSheet() ? view->getTabSheet()->getTabCount() : -1;
        return shown;
    }

    TempDir m_dir;
    SmartObject<ObjectActions> m_actions;
    SmartObject<RootFileSet> m_root;
};
