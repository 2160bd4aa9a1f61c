/*
 * Answers debug-help style queries about symbols, types, source lines and image bytes from modules
 * parsed in memory. SymInitialize opens a session for a process handle, SymLoadModule64 adds
 * modules to it, and the queries find a module by base or address and turn its records into the
 * caller's structures. Locals need a successful SymSetContext first, and SymGetLineNext64 needs
 * the Key that SymGetLineFromName64 left in the line record. Options and kept line positions are
 * shared by all sessions, while the last error belongs to each thread. Names and paths handed out
 * as plain pointers belong to the module, so unloading it or calling SymCleanup ends their life.
 */
#include "winbin/debug/DebugHelp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "lang/Throwable.h"
#include "winbin/debug/SymbolModule.h"

namespace DebugHelp {

namespace {

// The scope whose locals SymEnumSymbols lists for base 0. The module is borrowed from the same
// session's list, so it must be reset before that module is destroyed.
struct Context {
    pdb::SymbolModule* module = nullptr;
    uint32_t rva = 0;
};

// Owns its modules through unique_ptr, so raw module pointers in contexts and line positions stay
// valid when the vector grows or shifts.
struct Session {
    std::vector<std::unique_ptr<pdb::SymbolModule>> modules;
    Context context;
};

// A map keeps its elements in place, so a Session pointer stays good until SymCleanup erases that
// entry, even if other sessions come and go.
std::map<ProcessHandle, Session> s_sessions;
uint32_t s_options = 0;
// Written only by fail(), so a successful call leaves the previous error standing. Read it only
// after a call has reported failure.
thread_local uint32_t t_lastError = 0;
// The set is built on first use, so setFunctionAvailable also works when called from another
// file's static initialisation.
std::set<std::string>& withdrawn() {
    static std::set<std::string> s_withdrawn;
    return s_withdrawn;
}

// Callers run this before touching any state, so a withdrawn function throws without side effects.
// The exception is thrown as a pointer and must be caught as one.
void bind(const char* name) {
    if (withdrawn().count(name)) throw new NotSupportedException(String("The debug-help function is not available: ") + name);
}

// Returning false lets a bool function end with "return fail(code)". Functions with another result
// use the comma form, "return fail(code), 0", to record the error and return their own failure
// value.
bool fail(uint32_t error) {
    t_lastError = error;
    return false;
}

Session* findSession(ProcessHandle process) {
    auto found = s_sessions.find(process);
    return found == s_sessions.end() ? nullptr : &found->second;
}

// Finds by exact base or by the half-open range from base to base + size. With base 0x400000 and
// size 0x1000, 0x400FFF is inside and 0x401000 is not. Accepting a null session lets callers pass
// findSession's result straight in.
pdb::SymbolModule* findModule(Session* session, uint64_t address, bool exactBase) {
    if (!session) return nullptr;
    for (const std::unique_ptr<pdb::SymbolModule>& module : session->modules) {
        // Comparing the distance from the base, rather than address < base + size, avoids a sum
        // that could wrap near the top of the address space.
        if (exactBase ? module->m_base == address : address >= module->m_base && address - module->m_base < module->m_size)
            return module.get();
    }
    return nullptr;
}

// Loads the whole file from offset 0. pread leaves the descriptor's own position alone, so a
// caller's later ReadFile continues where it was. On failure out may already be resized and partly
// filled.
bool readAll(FileHandle file, std::vector<uint8_t>* out) {
    struct stat info;
    // Only a regular file has an st_size that says how many bytes can be read; pipes and devices
    // are turned away here.
    if (file < 0 || ::fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    out->resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < out->size()) {
        ssize_t got = ::pread(file, out->data() + done, out->size() - done, static_cast<off_t>(done));
        // One pread may deliver less than asked, hence the loop. Zero means the file ended before
        // the size fstat gave, which counts as failure rather than a short image.
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

bool readPath(const char* path, std::vector<uint8_t>* out) {
    std::string name(path);
    // Callers may pass paths with backslashes, which POSIX would take as ordinary characters of a
    // file name.
    std::replace(name.begin(), name.end(), '\\', '/');
    int file = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return false;
    bool ok = readAll(file, out);
    ::close(file);
    return ok;
}

// A mask of '*' and '?' over names; case counts unless the options say not.
bool matchMask(const char* mask, const std::string& name) {
    // No mask means no filter, so null and the empty string match every name.
    if (!mask || !*mask) return true;
    bool noCase = s_options & SYMOPT_CASE_INSENSITIVE;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    auto same = [&](char a, char b) { return noCase ? lower(a) == lower(b) : a == b; };
    // star is the last '*' seen and resume the name position its match currently ends at. On a
    // mismatch the star swallows one more character and matching restarts behind it. For "a*c"
    // against "abcc", the star first takes "b", "c" matches too early, then the star takes "bc"
    // and the final "c" fits. Only the latest star needs retrying, so no recursion is needed.
    size_t m = 0, n = 0, star = std::string::npos, resume = 0;
    std::string pattern(mask);
    while (n < name.size()) {
        if (m < pattern.size() && (pattern[m] == '?' || same(pattern[m], name[n]))) ++m, ++n;
        else if (m < pattern.size() && pattern[m] == '*') star = m++, resume = n;
        else if (star != std::string::npos) m = star + 1, n = ++resume;
        else return false;
    }
    while (m < pattern.size() && pattern[m] == '*') ++m;
    // Once the name is used up, only trailing stars may remain in the pattern; anything else is
    // text the name lacks.
    return m == pattern.size();
}

// Works on its own copy of the record and borrows the name, so the callback must copy whatever it
// wants to keep. The result is the callback's answer: false asks the caller to stop enumerating.
bool report(const std::string& name, SymbolInfo info, SymEnumSymbolsCallback callback, void* context) {
    info.SizeOfStruct = sizeof(SymbolInfo);
    info.Name = name.c_str();
    info.NameLen = static_cast<uint32_t>(name.size());
    return callback(&info, info.Size, context);
}

// The caller must have checked that the context has a module, since it is used here without a
// test.
void enumLocals(Session* session, const char* mask, SymEnumSymbolsCallback callback, void* context) {
    pdb::SymbolModule* module = session->context.module;
    for (const pdb::LocalSymbol& local : module->getLocals(session->context.rva)) {
        if (!matchMask(mask, local.name)) continue;
        SymbolInfo info{};
        uint64_t length = 0;
        info.TypeIndex = local.typeIndex;
        // A type without a known length is reported with size 0 instead of being left out.
        info.Size = module->getLength(local.typeIndex, &length) ? static_cast<uint32_t>(length) : 0;
        info.ModBase = module->m_base;
        info.Flags = local.parameter ? pdb::flagParameter : pdb::flagLocal;
        // The storage flag is added to the parameter or local flag. It tells the callback how to
        // read Address and Register.
        if (local.storage == pdb::LocalSymbol::frameRelative) info.Flags |= pdb::flagFrameRel;
        if (local.storage == pdb::LocalSymbol::registerRelative) info.Flags |= pdb::flagRegRel;
        if (local.storage == pdb::LocalSymbol::inRegister) info.Flags |= pdb::flagRegister;
        // Widening through a signed type keeps negative offsets: -8 is reported as
        // 0xFFFFFFFFFFFFFFF8, which a reader casts back to signed.
        info.Address = static_cast<uint64_t>(static_cast<int64_t>(local.offset));
        info.Register = local.reg;
        info.Scope = local.inBlock ? pdb::tagBlock : pdb::tagFunction;
        info.Tag = pdb::tagData;
        if (!report(local.name, info, callback, context)) return;
    }
}

// index counts in the file's by-number list, the same list SymGetLineFromName64 searches and
// SymGetLineNext64 steps through. Mixing it with the by-address list would give a different line.
// The caller guarantees that index is in range.
void fillLine64(pdb::SymbolModule* module, uint32_t file, uint32_t index, ImageHlpLine64* line) {
    const pdb::FileLine& entry = module->getLinesByNumber(file)[index];
    line->LineNumber = entry.line;
    line->FileName = module->getFilePath(file).c_str();
    line->Address = module->m_base + entry.rva;
}

// The position a line record's Key keeps between SymGetLineFromName64 and
// SymGetLineNext64: module, file, index in the file's lines.
struct LinePosition {
    // Borrowed from a session; dropPositions removes the record when the module is unloaded.
    pdb::SymbolModule* module;
    uint32_t file;
    uint32_t index;
};
// Each position has its own allocation because its address is the Key given to callers, and that
// must not change when the vector moves its elements.
std::vector<std::unique_ptr<LinePosition>> s_positions;

void* keepPosition(const LinePosition& position) {
    // Callers never release a position, so the list is bounded here. At 4097 entries the oldest
    // 2048 go, and 2050 remain after the new one is added. A Key whose position was dropped is no
    // longer found, and SymGetLineNext64 fails for it.
    if (s_positions.size() > 4096) s_positions.erase(s_positions.begin(), s_positions.begin() + 2048);
    s_positions.push_back(std::make_unique<LinePosition>(position));
    return s_positions.back().get();
}

// The key comes from the caller, so it is only compared with known positions and not dereferenced
// before a match.
LinePosition* findPosition(void* key) {
    for (const std::unique_ptr<LinePosition>& p : s_positions)
        if (p.get() == key) return p.get();
    return nullptr;
}

// Removes the positions of one module, or all of them for null. It goes with destroying a module,
// as SymGetLineNext64 would otherwise follow a dead pointer.
void dropPositions(pdb::SymbolModule* module) {
    s_positions.erase(std::remove_if(s_positions.begin(), s_positions.end(),
                                     [&](const std::unique_ptr<LinePosition>& p) { return !module || p->module == module; }),
                      s_positions.end());
}

// Cuts text to fit and always ends it with a zero: "abcdef" into 4 bytes gives "abc". size must be
// at least 1, because size - 1 is computed unsigned.
void copyText(char* target, size_t size, const std::string& text) {
    size_t length = std::min(text.size(), size - 1);
    std::memcpy(target, text.data(), length);
    target[length] = 0;
}

// The count of a type's children, or the identifiers from Start on.
bool answerChildren(pdb::SymbolModule* module, uint32_t typeId, TypeInfoQuery query, void* info) {
    const std::vector<uint32_t>* children = nullptr;
    if (!module->getChildren(typeId, &children)) return false;
    // The comma expression stores the count through info and then returns true.
    if (query == TI_GET_CHILDRENCOUNT) return *static_cast<uint32_t*>(info) = static_cast<uint32_t>(children->size()), true;
    FindChildrenParams* params = static_cast<FindChildrenParams*>(info);
    // Start is tested first so the subtraction cannot wrap. With 5 children and Start 3, Count 2
    // passes and Count 3 is refused, since only 2 remain. ChildId must be sized beforehand; it is
    // not grown here.
    if (params->Start > children->size() || params->Count > children->size() - params->Start ||
        params->ChildId.size() < params->Count)
        return false;
    // Start shifts only the source: the first identifier copied lands in ChildId[0].
    std::copy_n(children->begin() + params->Start, params->Count, params->ChildId.begin());
    return true;
}

}  // namespace

// The name is matched as exact text and affects only functions that pass the same text to bind().
void setFunctionAvailable(const char* name, bool available) {
    if (available) withdrawn().erase(name);
    else withdrawn().insert(name);
}

uint32_t GetLastError() { return t_lastError; }

// A handle can have one session at a time; a second call fails until SymCleanup has removed the
// first.
bool SymInitialize(ProcessHandle process, const char*, bool) {
    bind("SymInitialize");
    if (process == 0) return fail(ERROR_INVALID_HANDLE);
    if (findSession(process)) return fail(ERROR_ALREADY_EXISTS);
    // Indexing the map is what creates the empty session.
    s_sessions[process];
    return true;
}

// Replaces the whole option word for all sessions and returns the new value, not the previous one.
// In this code only the case-insensitive bit has an effect, through matchMask.
uint32_t SymSetOptions(uint32_t options) {
    bind("SymSetOptions");
    return s_options = options;
}

uint32_t SymGetOptions() { return s_options; }

bool SymCleanup(ProcessHandle process) {
    bind("SymCleanup");
    auto found = s_sessions.find(process);
    if (found == s_sessions.end()) return fail(ERROR_INVALID_HANDLE);
    // Positions live outside the session, so they must be dropped separately before its modules
    // are destroyed.
    for (const std::unique_ptr<pdb::SymbolModule>& module : found->second.modules) dropPositions(module.get());
    s_sessions.erase(found);
    return true;
}

// Parses the image first, since its own base is needed when base is 0, then rules out duplicates,
// and only after that names the module and prepares its symbols. A failure at any step leaves the
// session unchanged, as the module is added last.
uint64_t SymLoadModule64(ProcessHandle process, FileHandle file, const char* imageName, const char* moduleName,
                         uint64_t base, uint32_t size) {
    bind("SymLoadModule64");
    Session* session = findSession(process);
    if (!session) return fail(ERROR_INVALID_HANDLE), 0;
    std::vector<uint8_t> bytes;
    // A non-empty image name wins, and the handle is then not read even if opening the name fails.
    bool read = imageName && *imageName ? readPath(imageName, &bytes) : readAll(file, &bytes);
    if (!read) return fail(ERROR_FILE_NOT_FOUND), 0;
    std::unique_ptr<pdb::SymbolModule> module = std::make_unique<pdb::SymbolModule>();
    std::string path = imageName ? imageName : std::string();
    std::replace(path.begin(), path.end(), '\\', '/');
    if (!module->loadImage(std::move(bytes), path)) return fail(ERROR_MOD_NOT_FOUND), 0;
    // The caller's base and size must be in place before the duplicate check below, which looks
    // modules up by base.
    if (base) module->m_base = base;
    if (size) module->m_size = size;
    // The same image asked for again (each listing of an executable makes a
    // new module node) answers the module already loaded; another image at
    // that base is refused.
    if (pdb::SymbolModule* loaded = findModule(session, module->m_base, true)) {
        // Path and bytes must both agree for the load to count as a repeat; the fresh copy is then
        // discarded. An image loaded by handle alone has no path, so a repeat at the same base is
        // refused.
        if (!path.empty() && loaded->m_imagePath == path && loaded->m_image == module->m_image) return loaded->m_base;
        return fail(ERROR_ALREADY_EXISTS), 0;
    }
    // Without a name or a path, the image's own name from its exports.
    std::string name = moduleName && *moduleName ? moduleName : path.substr(path.find_last_of('/') + 1);
    if (name.empty()) name = module->m_pe.m_exportName;
    // Drops only the last extension: "a.b.dll" becomes "a.b", and a name without a dot stays
    // whole.
    module->m_moduleName = name.substr(0, name.find_last_of('.') == std::string::npos ? name.size() : name.find_last_of('.'));
    module->findDatabase();
    module->buildSymbols();
    // The base is saved first because module is null after the move.
    uint64_t loaded = module->m_base;
    session->modules.push_back(std::move(module));
    return loaded;
}

// The base is only 32 bits wide, so modules are compared by the low half of theirs: one at
// 0x180000000 answers to 0x80000000. The first match in load order is removed.
bool SymUnloadModule(ProcessHandle process, uint32_t base) {
    bind("SymUnloadModule");
    Session* session = findSession(process);
    if (!session) return fail(ERROR_INVALID_HANDLE);
    for (auto it = session->modules.begin(); it != session->modules.end(); ++it) {
        if (static_cast<uint32_t>((*it)->m_base) != base) continue;
        // The context and kept positions point into this module, so both are cleared before erase
        // destroys it.
        if (session->context.module == it->get()) session->context = Context();
        dropPositions(it->get());
        session->modules.erase(it);
        return true;
    }
    return fail(ERROR_MOD_NOT_FOUND);
}

bool SymGetModuleInfo64(ProcessHandle process, uint64_t address, ModuleInfo64* info) {
    bind("SymGetModuleInfo64");
    pdb::SymbolModule* module = findModule(findSession(process), address, false);
    // The caller must set SizeOfStruct to this build's record size beforehand; a mismatch is
    // refused before anything is written.
    if (!module || !info || info->SizeOfStruct != sizeof(ModuleInfo64)) return fail(ERROR_INVALID_PARAMETER);
    // Clears everything after SizeOfStruct, so fields not set below, such as CVData without a
    // CodeView record, read as zero.
    std::memset(reinterpret_cast<uint8_t*>(info) + sizeof(uint32_t), 0, sizeof(ModuleInfo64) - sizeof(uint32_t));
    info->BaseOfImage = module->m_base;
    info->ImageSize = module->m_size;
    info->TimeDateStamp = module->m_pe.m_timeDateStamp;
    info->CheckSum = module->m_pe.m_checkSum;
    info->NumSyms = static_cast<uint32_t>(module->m_symbols.size());
    // A database outranks exports: SymExport is reported only when no database is attached and the
    // image exports something.
    info->SymType = module->m_pdb ? SymPdb : module->m_pe.m_exports.empty() ? SymNone : SymExport;
    // Longer texts are cut to the field, here to 31 characters and for the image and database
    // paths to 255.
    copyText(info->ModuleName, sizeof info->ModuleName, module->m_moduleName);
    copyText(info->ImageName, sizeof info->ImageName, module->m_imagePath);
    copyText(info->LoadedImageName, sizeof info->LoadedImageName, module->m_imagePath);
    copyText(info->LoadedPdbName, sizeof info->LoadedPdbName, module->m_pdbPath);
    if (module->m_pe.m_hasCodeView) {
        info->CVSig = 0x53445352;
        copyText(info->CVData, sizeof info->CVData, module->m_pe.m_pdbPath);
        std::memcpy(info->PdbSig70, module->m_pe.m_guid, 16);
        info->PdbAge = module->m_pe.m_age;
    }
    // Set when the image names a database but none was attached to the module.
    info->PdbUnmatched = module->m_pe.m_hasCodeView && !module->m_pdb;
    info->LineNumbers = module->m_pdb != nullptr;
    info->GlobalSymbols = module->m_pdb != nullptr;
    info->TypeInfo = module->m_pdb && module->m_pdb->m_types.end() > module->m_pdb->m_types.begin();
    return true;
}

bool SymEnumSymbols(ProcessHandle process, uint64_t base, const char* mask, SymEnumSymbolsCallback callback,
                    void* context) {
    bind("SymEnumSymbols");
    Session* session = findSession(process);
    if (!session || !callback) return fail(ERROR_INVALID_PARAMETER);
    // Base 0 stands for the current context, not for a module, so it fails until SymSetContext has
    // succeeded.
    if (base == 0) {
        if (!session->context.module) return fail(ERROR_NOT_FOUND);
        enumLocals(session, mask, callback, context);
        return true;
    }
    pdb::SymbolModule* module = findModule(session, base, true);
    if (!module) return fail(ERROR_MOD_NOT_FOUND);
    for (const pdb::ModuleSymbol& symbol : module->m_symbols) {
        if (!matchMask(mask, symbol.name)) continue;
        SymbolInfo info{};
        info.TypeIndex = symbol.typeIndex;
        info.Size = symbol.size;
        info.ModBase = module->m_base;
        info.Flags = symbol.flags;
        info.Address = module->m_base + symbol.rva;
        info.Scope = symbol.scope;
        info.Tag = symbol.tag;
        // A callback that stops early still makes the enumeration a success.
        if (!report(symbol.name, info, callback, context)) break;
    }
    return true;
}

// Only the frame's InstructionOffset is used. With a module at 0x400000, 0x401234 gives rva
// 0x1234, which must lie in a procedure known to the database. On failure the earlier context
// stays in force.
bool SymSetContext(ProcessHandle process, const StackFrame* frame, void*) {
    bind("SymSetContext");
    Session* session = findSession(process);
    if (!session || !frame) return fail(ERROR_INVALID_PARAMETER);
    pdb::SymbolModule* module = findModule(session, frame->InstructionOffset, false);
    uint32_t rva = module ? static_cast<uint32_t>(frame->InstructionOffset - module->m_base) : 0;
    if (!module || !module->m_pdb || !module->m_pdb->findProcedure(rva)) return fail(ERROR_NOT_FOUND);
    session->context.module = module;
    session->context.rva = rva;
    return true;
}

// base must be a module's exact base, not an address inside it. The mask is matched against the
// full path, so a bare file name needs a leading '*'.
bool SymEnumSourceFiles(ProcessHandle process, uint64_t base, const char* mask, SymEnumSourceFilesCallback callback,
                        void* context) {
    bind("SymEnumSourceFiles");
    pdb::SymbolModule* module = findModule(findSession(process), base, true);
    if (!module || !callback) return fail(ERROR_MOD_NOT_FOUND);
    for (uint32_t file : module->getSourceFiles()) {
        const std::string& path = module->getFilePath(file);
        if (!matchMask(mask, path)) continue;
        SourceFile record{module->m_base, path.c_str()};
        if (!callback(&record, context)) break;
    }
    return true;
}

bool SymEnumTypes(ProcessHandle process, uint64_t base, SymEnumSymbolsCallback callback, void* context) {
    bind("SymEnumTypes");
    pdb::SymbolModule* module = findModule(findSession(process), base, true);
    if (!module || !callback) return fail(ERROR_MOD_NOT_FOUND);
    for (uint32_t id : module->getNamedTypes()) {
        SymbolInfo info{};
        std::string name;
        uint64_t length = 0;
        module->getName(id, &name);
        module->getTag(id, &info.Tag);
        // The identifier goes into both fields; it is the typeId that SymGetTypeInfo expects for
        // the same module.
        info.TypeIndex = id;
        info.Index = id;
        info.Size = module->getLength(id, &length) ? static_cast<uint32_t>(length) : 0;
        info.ModBase = module->m_base;
        info.Scope = pdb::tagExe;
        if (!report(name, info, callback, context)) break;
    }
    return true;
}

// query decides what info points to, and nothing here can check it: a wrong pairing writes through
// the wrong type. word is just the uint32_t view for the queries that answer with one.
bool SymGetTypeInfo(ProcessHandle process, uint64_t base, uint32_t typeId, TypeInfoQuery query, void* info) {
    bind("SymGetTypeInfo");
    pdb::SymbolModule* module = findModule(findSession(process), base, true);
    if (!module || !info) return fail(ERROR_INVALID_PARAMETER);
    uint32_t* word = static_cast<uint32_t*>(info);
    bool ok = false;
    switch (query) {
        case TI_GET_SYMTAG: ok = module->getTag(typeId, word); break;
        case TI_GET_SYMNAME: {
            std::string name;
            ok = module->getName(typeId, &name);
            // Each char of the name becomes one UTF-16 unit; no multi-byte decoding takes place.
            if (ok) static_cast<std::u16string*>(info)->assign(name.begin(), name.end());
            break;
        }
        case TI_GET_LENGTH: ok = module->getLength(typeId, static_cast<uint64_t*>(info)); break;
        case TI_GET_TYPE:
        case TI_GET_TYPEID: ok = module->getTypeId(typeId, word); break;
        case TI_GET_BASETYPE: ok = module->getBaseType(typeId, word); break;
        case TI_GET_OFFSET: ok = module->getOffset(typeId, word); break;
        case TI_GET_VALUE: ok = module->getValue(typeId, static_cast<int64_t*>(info)); break;
        case TI_GET_COUNT: ok = module->getCount(typeId, word); break;
        case TI_GET_BITPOSITION: ok = module->getBitPosition(typeId, word); break;
        case TI_GET_CALLING_CONVENTION: ok = module->getCallingConvention(typeId, word); break;
        case TI_GET_CHILDRENCOUNT:
        case TI_FINDCHILDREN: ok = answerChildren(module, typeId, query, info); break;
        default: break;  // members and types of this reader have no other answers
    }
    // An unsupported query and a type without the asked property give the same error,
    // ERROR_NOT_FOUND.
    return ok || fail(ERROR_NOT_FOUND);
}

bool SymGetLineFromAddr(ProcessHandle process, uint32_t address, uint32_t* displacement, ImageHlpLine* line) {
    bind("SymGetLineFromAddr");
    pdb::SymbolModule* module = findModule(findSession(process), address, false);
    uint32_t file = 0, number = 0, lineRva = 0;
    if (!module || !line || !module->findLine(static_cast<uint32_t>(address - module->m_base), &file, &number, &lineRva))
        return fail(ERROR_NOT_FOUND);
    line->Key = nullptr;
    line->LineNumber = number;
    line->FileName = module->getFilePath(file).c_str();
    line->Address = static_cast<uint32_t>(module->m_base + lineRva);
    // Bytes from the start of the line's code to the address: a line starting at 0x401000 asked
    // for 0x401005 gives 5.
    if (displacement) *displacement = static_cast<uint32_t>(address - line->Address);
    return true;
}

bool SymEnumLines(ProcessHandle process, uint64_t base, const char*, const char* file, SymEnumLinesCallback callback,
                  void* context) {
    bind("SymEnumLines");
    pdb::SymbolModule* module = findModule(findSession(process), base, true);
    if (!module || !callback || !file) return fail(ERROR_INVALID_PARAMETER);
    // One file argument may match several source files, and the lines of each are reported in
    // address order.
    for (uint32_t index : module->matchFiles(file)) {
        for (const pdb::FileLine& entry : module->getLinesByAddress(index)) {
            SourceCodeInfo record{module->m_base, nullptr, module->getFilePath(index).c_str(), entry.line,
                                  module->m_base + entry.rva};
            // Returning here ends both loops at once, which a break would not.
            if (!callback(&record, context)) return true;
        }
    }
    return true;
}

bool SymGetLineFromName64(ProcessHandle process, const char* moduleName, const char* fileName, uint32_t lineNumber,
                          int32_t* displacement, ImageHlpLine64* line) {
    bind("SymGetLineFromName64");
    Session* session = findSession(process);
    if (!session || !fileName || !line) return fail(ERROR_INVALID_PARAMETER);
    std::string wanted = moduleName ? moduleName : std::string();
    for (const std::unique_ptr<pdb::SymbolModule>& module : session->modules) {
        // A null or empty module name searches all modules in load order; otherwise the name,
        // stored without its extension, is compared ignoring case.
        if (!wanted.empty() && String(wanted.c_str()).compareToIgnoreCase(String(module->m_moduleName.c_str())) != 0)
            continue;
        for (uint32_t file : module->matchFiles(fileName)) {
            const std::vector<pdb::FileLine>& lines = module->getLinesByNumber(file);
            auto at = std::lower_bound(lines.begin(), lines.end(), lineNumber,
                                       [](const pdb::FileLine& l, uint32_t n) { return l.line < n; });
            if (at == lines.end()) continue;
            uint32_t index = static_cast<uint32_t>(at - lines.begin());
            fillLine64(module.get(), file, index, line);
            line->Key = keepPosition({module.get(), file, index});
            if (displacement) *displacement = 0;
            return true;
        }
    }
    return fail(ERROR_NOT_FOUND);
}

// Continues from the position behind line->Key, in line-number order within the same file. At the
// last entry it fails and leaves both position and record unchanged.
bool SymGetLineNext64(ProcessHandle process, ImageHlpLine64* line) {
    bind("SymGetLineNext64");
    LinePosition* position = line && findSession(process) ? findPosition(line->Key) : nullptr;
    if (!position || position->index + 1 >= position->module->getLinesByNumber(position->file).size())
        return fail(ERROR_NOT_FOUND);
    // The stored position itself advances, so the same Key serves the next call, and copies of the
    // record share that progress.
    ++position->index;
    fillLine64(position->module, position->file, position->index, line);
    return true;
}

uint32_t GetModuleBaseNameA(ProcessHandle process, uint64_t moduleBase, char* buffer, uint32_t size) {
    bind("GetModuleBaseNameA");
    pdb::SymbolModule* module = findModule(findSession(process), moduleBase, true);
    if (!module || !buffer || size == 0) return fail(ERROR_MOD_NOT_FOUND), 0;
    // Without a slash find_last_of gives npos, and adding 1 wraps to 0, so the whole path is
    // taken. Unlike the module name, this keeps the extension.
    std::string name = module->m_imagePath.substr(module->m_imagePath.find_last_of('/') + 1);
    copyText(buffer, size, name);
    // Measured after copying, so a name cut to fit reports the shortened length.
    return static_cast<uint32_t>(std::strlen(buffer));
}

uint32_t GetFileType(FileHandle file) {
    struct stat info;
    if (file < 0 || ::fstat(file, &info) != 0) return fail(ERROR_INVALID_HANDLE), FILE_TYPE_UNKNOWN;
    // An open descriptor that is not a regular file gives FILE_TYPE_UNKNOWN without setting an
    // error; only a failed fstat sets one.
    return S_ISREG(info.st_mode) ? FILE_TYPE_DISK : FILE_TYPE_UNKNOWN;
}

uint32_t GetFileSize(FileHandle file, uint32_t* high) {
    struct stat info;
    if (file < 0 || ::fstat(file, &info) != 0) return fail(ERROR_INVALID_HANDLE), 0xFFFFFFFF;
    uint64_t size = static_cast<uint64_t>(info.st_size);
    // Sizes of 4 GiB and more need high: 5 GiB gives high 1 and a result of 0x40000000.
    if (high) *high = static_cast<uint32_t>(size >> 32);
    return static_cast<uint32_t>(size);
}

uint32_t SetFilePointer(FileHandle file, int32_t distance, int32_t* high, uint32_t method) {
    // Without high, distance is a signed 32-bit move, so -4 goes back 4 bytes. With high, it is
    // the unsigned low half of a 64-bit offset: high 1 and distance 0 mean 4 GiB. Sign-extending
    // the low half there would overwrite the high one.
    int64_t offset = high ? (static_cast<int64_t>(*high) << 32) | static_cast<uint32_t>(distance) : distance;
    // Any method other than 1 or 2 counts from the start of the file.
    int whence = method == 1 ? SEEK_CUR : method == 2 ? SEEK_END : SEEK_SET;
    off_t at = ::lseek(file, static_cast<off_t>(offset), whence);
    if (at < 0) return fail(ERROR_INVALID_PARAMETER), 0xFFFFFFFF;
    if (high) *high = static_cast<int32_t>(static_cast<uint64_t>(at) >> 32);
    return static_cast<uint32_t>(at);
}

// Reads from the descriptor's current position and advances it. End of file is a success with
// *read 0, and fewer bytes than asked may arrive, so callers must check the count.
bool ReadFile(FileHandle file, void* buffer, uint32_t size, uint32_t* read, void*) {
    ssize_t got = ::read(file, buffer, size);
    if (got < 0) return fail(ERROR_INVALID_HANDLE);
    if (read) *read = static_cast<uint32_t>(got);
    return true;
}

// Bytes of the loaded images at their addresses; a part of an image that
// its file does not hold (uninitialised data) reads as zeros.
bool ReadProcessMemory(ProcessHandle process, uint64_t address, void* buffer, size_t size, size_t* read) {
    Session* session = findSession(process);
    size_t done = 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    while (done < size) {
        // The module is looked up again for every byte, so a read can run from one image into
        // another that adjoins it. It stops at the first address no module covers.
        pdb::SymbolModule* module = findModule(session, address + done, false);
        if (!module) break;
        uint32_t rva = static_cast<uint32_t>(address + done - module->m_base), offset = 0;
        if (module->m_pe.rvaToOffset(rva, &offset) && offset < module->m_image.size()) out[done] = module->m_image[offset];
        else out[done] = 0;
        ++done;
    }
    // Bytes before the gap are already in the buffer, and the count says how many are valid even
    // when the call fails. An unknown process ends here with 0.
    if (read) *read = done;
    return done == size || fail(ERROR_PARTIAL_COPY);
}

}  // namespace DebugHelp
