// The build model: a workspace, its projects, their groups of source files
// and their targets (one per configuration). Every node carries an ordered
// list of property lines and option sets (BuildProperties.h). A project is
// saved as a ".tavproj" file: one archive whose root object is the
// BuildProject, its groups, files, targets, properties and dependencies
// following as the objects its fields reference. The nodes are blocks of
// the source code model, so the generic tree and property viewers show
// them.
//
// Parents: a project's targets point back to it (set again whenever the
// project is read, since the back link is not saved); a project without a
// parent that is read takes the archive's owner (the data file, when the
// file browser reads it; none otherwise); groups and source files keep
// whatever parent the block base gave them.
#pragma once

#include <functional>

#include "build/BuildProperties.h"
#include "codemodel/ObjectTokenized.h"

class BuildWorkspace;

// One project depends on another: its name and its file.
class BuildDependency : public DataObject {
    LARK_DECLARE_DATA_OBJECT(BuildDependency)
public:
    BuildDependency() {}
    BuildDependency(const String& project, const String& fileName) : m_strProject(project), m_strFileName(fileName) {}

    String m_strProject;
    String m_strFileName;
};

// The base of every node of the build tree.
class BuildC : public ObjectBlock {
    LARK_DECLARE_DATA_OBJECT(BuildC)
public:
    BuildC() : m_isModified(false) {}
    explicit BuildC(const String& path) : m_isModified(false) { setNameFromPath(path); }

    String toString() const override { return m_name; }
    bool hasProperties() override { return m_properties.hasChildren(); }
    SmartObject<VectorObject> getProperties() override { return m_properties.getChildren(); }

    // The file name of the path without its folder and extension.
    void setNameFromPath(const String& path);
    void clearModified() { m_isModified = false; }

    // The first property named exactly so whose BASE flag is base; -1 when none.
    int indexOfProperty(const String& name, bool base) const;
    BuildProperty* getProperty(const String& name, bool base) const;
    BuildProperty* getPropertyAt(int index) const;
    // The value of the non-BASE property of that name, or an empty text.
    String getPropertyValue(const String& name) const;
    // Gives the non-BASE property of that name the value and answers the
    // node's property now; null, creating nothing, when there is none.
    BuildProperty* setPropertyValue(const String& name, const String& value);
    // Appends the interned instance of the property and answers it.
    BuildProperty* addProperty(BuildProperty* property);
    // Changes the property at index on this node alone: a copy of it is
    // changed, interned and put in its place, so every other node that
    // shares the old one keeps it. Answers the node's property now, or
    // null when the index is outside the list.
    BuildProperty* changeProperty(int index, const std::function<void(BuildProperty*)>& change);

    String m_name;
    ObjectGroup m_properties;  // BuildProperty and BuildParams lines in order
    bool m_isModified;         // never saved

protected:
    bool keepLoadedKinds() override;
};

class BuildSourceFile : public BuildC {
    LARK_DECLARE_CLASS(BuildSourceFile)
public:
    BuildSourceFile() {}

    // The file name part of the path.
    String toString() const override;
    void setPath(const String& path) { m_name = path; }
};

class BuildGroup : public BuildC {
    LARK_DECLARE_DATA_OBJECT(BuildGroup)
public:
    // Without a file list: one comes with a group read from a file.
    BuildGroup() {}
    explicit BuildGroup(const String& name);

    bool hasChildren() override { return m_files && m_files->size() > 0; }
    // The block's own children followed by the files.
    SmartObject<VectorObject> getChildren() override;
    void add(Object* object) override;

    int getFileCount() const { return m_files ? m_files->size() : 0; }
    BuildSourceFile* getFile(int index) const;

    SmartObject<VectorObject> m_files;  // BuildSourceFile objects

protected:
    bool keepLoadedKinds() override;
};

// One configuration of a project, named "<project> - <configuration>".
class BuildTarget : public BuildC {
    LARK_DECLARE_CLASS(BuildTarget)
public:
    BuildTarget() {}

    // The text two characters after the first '-' when that leaves at
    // least two characters ("Hello - Win32 Debug" gives "Win32 Debug"),
    // else the whole name.
    String getConfiguration() const;
};

class BuildProject : public BuildC {
    LARK_DECLARE_DATA_OBJECT(BuildProject)
public:
    BuildProject() {}

    void add(Object* object) override;
    // Also on loading: the file name becomes the archive's, a project
    // without a parent takes the archive's owner, and every target points
    // back to the project.
    void serialize(Archive& ar) override;

    void init(Object* parent, const String& path, const String& fileName);
    String getFileName() const { return m_fileName; }
    BuildWorkspace* getWorkspace() const;

    int getTargetCount() const { return m_targets.size(); }
    BuildTarget* getTarget(int index) const;
    int getGroupCount() const { return m_groups.size(); }
    BuildGroup* getGroup(int index) const;
    int getDependencyCount() const { return m_dependencies.size(); }
    BuildDependency* getDependency(int index) const;

    // The first target whose name contains the text, or null.
    BuildTarget* findTarget(const String& text) const;
    // The configuration named by the "CFG" property.
    String getDefaultConfiguration() const;
    // An empty project name becomes the file's name without extension.
    void addDependency(const String& projectName, const String& fileName);

    ObjectGroup m_groups;        // BuildGroup
    ObjectGroup m_targets;       // BuildTarget
    ObjectGroup m_dependencies;  // BuildDependency
    String m_fileName;

protected:
    bool keepLoadedKinds() override;

private:
    void setTargetParents();
};

class BuildWorkspace : public BuildC {
    LARK_DECLARE_DATA_OBJECT(BuildWorkspace)
public:
    BuildWorkspace();
    BuildWorkspace(const String& name, const String& fileName);

    bool hasChildren() override { return m_projects && m_projects->size() > 0; }
    SmartObject<VectorObject> getChildren() override { return m_projects; }
    void add(Object* object) override;

    int getProjectCount() const { return m_projects ? m_projects->size() : 0; }
    BuildProject* getProject(int index) const;
    // The first project named exactly so, or null.
    BuildProject* findProject(const String& name) const;

    SmartObject<VectorObject> m_projects;  // BuildProject
    String m_fileName;

protected:
    bool keepLoadedKinds() override;
};

// Reads a ".tavproj" file. A file that is not a saved project, or is
// damaged, throws EArchive naming the file; the caller owns the project.
SmartObject<BuildProject> loadBuildProject(const String& fileName);

// Registers the property, option and node classes of the build model with
// their field tables.
void registerBuildModelClasses();
