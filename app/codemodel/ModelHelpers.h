// Small helpers the code model's source files share.
#pragma once

#include <initializer_list>
#include <unordered_set>
#include <utility>

#include "archive/LoadedKinds.h"
#include "core/Class.h"
#include "lang/String.h"

class DataObject;
class StringBuffer;
class TypeBase;
class TypeFlags;

namespace codemodel {

using ::asKind;

// The head alone without a tail object; otherwise the head, the separator
// and the tail's text.
String headAndTail(const String& head, const char* separator, const Object* tail);

// One modifier keyword and whether its bit is set.
struct KeywordFlag {
    bool set;
    int keyword;
};

// Appends, for each set flag in order, one blank and the keyword's text.
void appendKeywordFlags(StringBuffer& text, std::initializer_list<KeywordFlag> flags);

// A field type for Token members (equal types are shared when the table
// is compacted).
SmartObject<TypeBase> tokenFieldType();

// A flags type over a basic integer type, cut into the named bit fields
// from bit 0 up.
SmartObject<TypeFlags> flagsFieldType(const char* basicType, std::initializer_list<std::pair<const char*, int>> bits);

// Objects per pool block for a model class whose blocks would hold the
// usual 32: as many as fill the heap room that a 32-object block takes.
// A pool block starts at a multiple of the power of two at or above its
// size, and the heap puts a section header in front of it and a record of
// its origin behind it; so 32 objects of 64 bytes (a 2,080-byte block)
// take a 4 KB slot and leave half of it empty, where 63 fill it. What a
// block leaves of its slot is nothing or room for a free section.
int fittedBlockCount(int objectSize);
// Gives every class registered at or after the registry position that
// keeps 32 objects per block and has no pool yet its fitted count.
void fitPoolBlocks(int firstClass);

// The checks of members read from an archive (archive/LoadedKinds.h).
using ::isOneOfKinds;
using ::keepElements;
using ::keepOwned;
using ::keepWeak;
using ::keepWeakHeld;
using ::noteWeakTarget;
using ::refuseDropped;

// The loading pass of a model node. The outermost pass also refuses an
// archive whose objects own themselves through a cycle of counted members
// (a node printing itself would never end); the member closing the cycle
// is let go first, so that the cycle goes with the archive.
class LoadingPass : public ::LoadingPass {
public:
    LoadingPass(Archive& ar, DataObject* node);
    ~LoadingPass() override;

    // Refuses the cycles reached from the nodes read in this pass: for a
    // pass that walks its tree before it finishes.
    void refuseCycles();
    void finish();

protected:
    // A weak member's object must be owned, member by member, from the
    // object the outermost pass reads: a holder that is itself held by
    // nothing but the archive goes with it.
    bool holds(Object* target) override;

private:
    size_t m_nFirstNode;
    std::unordered_set<Object*> m_owned;
    bool m_bOwnedListed = false;
    int m_nUncaught;  // exceptions in flight when the pass opened
};

}  // namespace codemodel
