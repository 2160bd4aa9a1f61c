/*
 * Turns the file system's drive names into a list of root trees sharing one driver, and finds a
 * file by matching an absolute path against each root's own path. The constructor that takes a
 * driver fills the list; lookups go through getDisk, which gives null for an unusable slot. One
 * shared instance is made on demand and kept until releaseDiskVolumes.
 */
#include "filesets/DiskVolumes.h"

#include "filesets/FileSetType.h"
#include "reflect/ObjectFields.h"
#include "util/Vector.h"

LARK_IMPLEMENT_CLASS(RootDisk, RootFileSet)
LARK_IMPLEMENT_DATA_OBJECT(DiskVolumes, DataObject)

DiskVolumes::DiskVolumes() : m_disks(new VectorObject) {}

// Delegating first creates m_disks, which buildDiskList adds to without a check.
DiskVolumes::DiskVolumes(const String& name, IFileSetActions* driver) : DiskVolumes() {
    m_strName = name;
    buildDiskList(driver);
}

DiskVolumes::~DiskVolumes() {
    if (m_disks) m_disks->Release();
}

void DiskVolumes::getFields(ObjectFields* table) {
    FieldTable<DiskVolumes>(table)
        .addString("m_strName", &DiskVolumes::m_strName)
        .addVector("m_disks", "RootDisk", &DiskVolumes::m_disks);
}

// Appends without clearing, so a second call would list the drives twice.
void DiskVolumes::buildDiskList(IFileSetActions* driver) {
    SmartObject<VectorString> drives = globalFileSystem()->getLogicalDrives();
    if (!drives) return;
    for (int i = 0; i < drives->size(); ++i) m_disks->add(makeObject<RootDisk>(drives->get(i), driver).get());
}

int DiskVolumes::getDiskCount() const { return m_disks ? m_disks->size() : 0; }

RootDisk* DiskVolumes::getDisk(int index) const {
    // A null m_disks counts as zero disks, so this check also guards the access below.
    if (index < 0 || index >= getDiskCount()) return nullptr;
    Object* disk = static_cast<Object*>(m_disks->get(index));
    return disk && RootDisk::s_class.isKindOf(disk) ? static_cast<RootDisk*>(disk) : nullptr;
}

// The rest of the path keeps its leading separator: a drive path that ends
// in one ("/") lends it to the rest.
DataFile* DiskVolumes::findFile(const String& fullPath) {
    for (int i = 0; i < getDiskCount(); ++i) {
        RootDisk* disk = getDisk(i);
        if (!disk) continue;
        String drive = disk->getPath();
        int n = drive.length();
        // An empty drive path would match every file path, so it is skipped.
        if (n == 0 || fullPath.length() < n || !fullPath.regionMatches(true, 0, drive, 0, n)) continue;
        char last = drive.charAt(n - 1);
        bool endsInSeparator = last == '/' || last == '\\';
        // With drive "/" n is 1, so "/a/b" is cut at 0 and stays "/a/b". The first matching drive
        // decides: if it lacks the file, later ones are not tried.
        return disk->findFileByPath(fullPath.substring(endsInSeparator ? n - 1 : n));
    }
    return nullptr;
}

namespace {
DiskVolumes* s_pVolumes = nullptr;
}  // namespace

DiskVolumes* globalDiskVolumes() {
    if (!s_pVolumes) {
        SmartObject<DirFileSetType> driver = makeObject<DirFileSetType>();
        s_pVolumes = new DiskVolumes(String("MyComputer"), driver.get());
    }
    return s_pVolumes;
}

void releaseDiskVolumes() {
    if (s_pVolumes) s_pVolumes->Release();
    // Makes the next globalDiskVolumes call build anew instead of returning the released object.
    s_pVolumes = nullptr;
}

void registerDiskVolumesClasses() {
    RootDisk::registerClass();
    DiskVolumes::registerDataObject();
}
