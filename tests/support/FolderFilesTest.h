// A folder of the test's own files, read through the file-set layer as the
// Files tab reads it, with the actions that act on what it holds.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "TempDir.h"
#include "actions/ObjectActions.h"
#include "filesets/FileSetType.h"

class FolderFilesTest : public testing::Test {
protected:
    void SetUp() override {
        m_actions = makeObject<ObjectActions>();
        SmartObject<DirFileSetType> driver = makeObject<DirFileSetType>();
        m_root = makeObject<RootFileSet>(String(m_dir.path().c_str()), static_cast<IFileSetActions*>(driver.get()));
    }

    // The file written with the bytes, as the folder now lists it.
    DataFile* file(const std::string& name, const std::string& bytes) {
        TempDir::write(m_dir / name, bytes);
        m_root->unload();
        return m_root->findFileByPath(String(("/" + name).c_str()));
    }

    TempDir m_dir;
    SmartObject<ObjectActions> m_actions;
    SmartObject<RootFileSet> m_root;
};
