/*
 * Keeps a per-thread chain of cut recorders, in which the innermost takes the first bound noted
 * and ignores later ones.
 */
#include "text/ParseCut.h"

thread_local ParseCut* ParseCut::t_pCurrent = nullptr;

ParseCut::ParseCut() : m_pOuter(t_pCurrent) { t_pCurrent = this; }

ParseCut::~ParseCut() { t_pCurrent = m_pOuter; }

void ParseCut::note(int bound) {
    if (t_pCurrent && t_pCurrent->m_nBound == 0) t_pCurrent->m_nBound = bound;
}

ParseCut::Carry::Carry(ParseCut* cut) : m_pOuter(t_pCurrent) { t_pCurrent = cut; }

ParseCut::Carry::~Carry() { t_pCurrent = m_pOuter; }
