/*
 * Hashes a token by descending through its nested groups, so that equal tokens meet under one key.
 */
#include "codemodel/TokenKey.h"

namespace {

constexpr int kDeepestGroup = 8;

size_t keyAt(const Token& token, int depth) {
    if (token.isImmediate()) return token.isKeyword() ? mixedKey(1, token.fullId() & Token::kKeywordIdMask) : token.fullId();
    TokenArray* group = token.getTokenGroup();
    // The outermost group is depth 0; a group at depth 9 adds just its size.
    if (!group || depth > kDeepestGroup) return mixedKey(2, group ? group->size() : token.fullId());
    size_t key = mixedKey(3, group->size());
    for (int i = 0; i < group->size(); i++) key = mixedKey(key, keyAt(group->at(i), depth + 1));
    return key;
}

}  // namespace

size_t tokenEqualityKey(const Token& token) { return keyAt(token, 0); }
