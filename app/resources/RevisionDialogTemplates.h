// The templates of the revision archives' option dialogs: the question over
// several files ("Source Delta"), and the options of check-in, get,
// check-out and undo check-out.
#pragma once

#include "core/resources/ResourceBuilder.h"

constexpr int kSourceDeltaDialogId = 136;
constexpr int kCheckInDialogId = 139;
constexpr int kGetDialogId = 140;
constexpr int kCheckOutDialogId = 141;
constexpr int kUndoCheckOutDialogId = 142;
// The picture beside the question of "Source Delta".
constexpr int kSourceDeltaBitmapId = 138;

extern const DialogDefinition kRevisionDialogTemplates[];
extern const int kRevisionDialogTemplateCount;
