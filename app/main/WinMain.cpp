#include "WinMain.h"

#include "resources/ProgramModule.h"
#include "Registration.h"
#include "WendleApp.h"

int WinMain(CodeModule::Handle instance, CodeModule::Handle, const char*, int) {
    // Registering the module and making it the main one fixes the settings
    // file: $XDG_CONFIG_HOME/mirovex/ (by default ~/.config/mirovex/), the
    // module's name and "Settings.set".
    CodeModule& module = globalCodeModule();
    module.init(instance);
    globalModuleRegistry()->setMainModule(&module);

    WendleApp* app = new WendleApp(instance);
    // Without a main frame there is nothing to run.
    if (app->initInstance()) app->run();
    app->saveFrameState();
    // The window goes at once: letting go of what was opened (an analysed
    // module, the tokens of a big text) and writing the settings file take
    // a while, and a window left on the screen meanwhile looks frozen.
    if (Component* window = queryInterfaceOf<Component>(app->getFrame(), IID_Component)) window->setVisible(false);
    unregisterAllModules();
    // Deregistering the main module writes the module settings file.
    module.exit();
    app->Release();
    return 0;
}
