// The object-action handler of JVM instructions: an instruction shows in
// trees and tables as a leaf named by its listing line, with image 40.
#pragma once

#include "actions/ObjectActionContext.h"

class InstructionActions : public ObjectActionHandler {
public:
    static constexpr int kImageIndex = 40;

    void getImageIndex(int& index, ObjectActionContext*, int) override { index = kImageIndex; }
};

// Puts the one handler (made on the first call) for the Instruction class;
// instruction subclasses find it up their class chain.
void registerInstructionActions(ObjectActions* actions);
