// The archived forms of the collections. They are filled in together with
// the archive class; until it exists no caller can hold an Archive, so these
// bodies cannot be reached. The comment on each gives the form it is to take.
#include "util/HashTable.h"
#include "util/LinkedList.h"
#include "util/ObjectGroup.h"
#include "util/Vector.h"

// With the serialize flag, each slot through the set's serialize; otherwise
// the raw block, four bytes per element (the low half of each slot word),
// least significant byte first and never swapped.
void CollectionImpl::serializeElements(Archive&, void*, int) const {}

// writeCount (size) then the elements; loading: setSize (readCount), then
// the elements read in place.
void VectorImpl::serialize(Archive&) {}

// writeCount then the elements from head to tail; loading appends that many
// constructed entries at the tail, each read in place.
void LinkedListImpl::serialize(Archive&) {}

// writeCount, the key and the value type codes (typeCodeOf) as one byte
// each, then per bucket from 0 and per chain from its head: key, value.
// Loading sets the types from the codes and links each entry at the head of
// its chain with addAssoc (which records the key's hash); the bucket count
// is not archived.
void HashTableImpl::serialize(Archive&) {}

// The content as one object reference: null, the single object or the
// vector; loading keeps the reference the archive hands over.
void ObjectGroup::serialize(Archive&) {}
