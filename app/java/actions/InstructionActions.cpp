#include "java/actions/InstructionActions.h"

#include "actions/ObjectActions.h"
#include "java/Instruction.h"

void registerInstructionActions(ObjectActions* actions) {
    static InstructionActions* s_handler = nullptr;  // kept until exit: the dispatcher holds it unowned
    if (!s_handler) s_handler = new InstructionActions();
    if (actions) actions->put(&Instruction::s_class, s_handler);
}
