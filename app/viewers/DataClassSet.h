// What a set of parsed source files declares: the classes, interfaces,
// typedefs, global methods and variables, the counts shown as statistics, a
// dependency forest (base classes over derived classes, included files over
// the files that include them, types over the typedefs and classes that use
// them) and the class graph (classes joined to their base classes and field
// types). It walks the source code model of one parsed file, or of each
// source file of a file set as the "parse" action's results come in.
//
// A walk never enters an object it is already inside, so a model whose
// blocks hold one another in a ring ends its walk instead of looping.
#pragma once

#include <unordered_set>
#include <vector>

#include "GraphModel.h"
#include "ObjectDependencies.h"

class ClassC;
class DataFile;
class FileSet;
class FolderWalk;
class FileType;
class ObjectActions;
class ObjectComment;
class TypedefStatementC;
class IncludePre;

class DataClassSet : public CodeObject {
    LARK_DECLARE_CLASS(DataClassSet)
public:
    static constexpr int kBaseClassLength = 100;
    static constexpr int kFieldTypeLength = 50;
    // The file-type category of programming-language sources.
    static constexpr int kSourceCategory = 1;
    // The file type code of Java class files.
    static constexpr int kJavaClassCode = 6;

    DataClassSet();
    ~DataClassSet() override;
    DataClassSet(const DataClassSet&) = delete;
    DataClassSet& operator=(const DataClassSet&) = delete;

    // Zero counts and new, empty lists and class graph; the roots stay.
    void clear();
    // Collects one parsed file (a tokenized object that is not a file set).
    void build(Object* object);
    void collect(Object* object, ObjectDependencyBuilder& builder);
    // Moves member definitions written outside their class into the class.
    void attachMembers(ObjectDependencyBuilder& builder);
    // Lists the source files of the set (and, when recursive, of its nested
    // sets), counting each set as a package; the caller parses them.
    // The sources of the folder and, recursive, of the folders below it: each
    // disk folder once, none through a link that leads outside the folder.
    void gatherSources(FileSet* fileSet, bool recursive, std::vector<SmartObject<DataFile>>& sources);
    // The same list made without a collection, so a worker may make it while
    // the window's thread shows another; answers the count of sets listed.
    static int32_t listSources(FileSet* fileSet, bool recursive, std::vector<SmartObject<DataFile>>& sources);
    // Counts and collects what the "parse" action made of one source file.
    void collectParsed(Object* result, ObjectDependencyBuilder& builder);
    // Whether the files of the type are parsed for their classes.
    static bool holdsClasses(const FileType* type);

    // No references added.
    VectorObject* getRoots() const { return m_pRoots; }
    GraphModel* getClassGraph() const { return m_pClassGraph; }
    ObjectVector* getClasses() const { return m_pClasses; }
    ObjectVector* getInterfaces() const { return m_pInterfaces; }
    ObjectVector* getTypedefs() const { return m_pTypedefs; }
    ObjectVector* getGlobalMethods() const { return m_pGlobalMethods; }
    ObjectVector* getGlobalVariables() const { return m_pGlobalVariables; }
    ObjectVector* getNativeMethods() const { return m_pNativeMethods; }
    VectorObject* getUnresolved() const { return m_pUnresolved; }

    bool m_bIncludeVariables;
    bool m_bIncludeMethodParameters;  // stored and shown; the collection does not read it
    bool m_bShowInterfaces;
    bool m_bShowIncludeFiles;
    int32_t m_nPackages;
    int32_t m_nFiles;
    int32_t m_nLinesOfCode;
    int32_t m_nClassMethods;
    int32_t m_nClassVariables;
    int32_t m_nInterfaceMethods;
    int32_t m_nComments;
    int32_t m_nCommentLines;
    int32_t m_nImports;
    int32_t m_nIncludes;
    int32_t m_nDefines;

private:
    void collectChild(Object* child, ObjectVector* fileNode, ObjectDependencyBuilder& builder);
    void collectClass(ClassC* cls, ObjectDependencyBuilder& builder);
    void collectTypedef(TypedefStatementC* statement, ObjectDependencyBuilder& builder);
    void collectInclude(IncludePre* include, ObjectVector* fileNode, ObjectDependencyBuilder& builder);
    void collectFieldTypes(ObjectVector* classNode, ObjectDependencyBuilder& builder);
    void countMembers(ObjectVector* classNode);
    void countComment(ObjectComment* comment);
    // The collection's lists start anew.
    void resetLists();

    VectorObject* m_pRoots;  // owned, or none
    GraphModel* m_pClassGraph;
    ObjectVector* m_pClasses;
    ObjectVector* m_pInterfaces;
    ObjectVector* m_pTypedefs;
    ObjectVector* m_pGlobalMethods;
    ObjectVector* m_pGlobalVariables;
    ObjectVector* m_pNativeMethods;
    VectorObject* m_pUnresolved;
    std::unordered_set<Object*> m_walking;  // the objects the walk is inside
};
