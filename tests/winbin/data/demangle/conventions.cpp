// Free functions in the four calling conventions, plain C names and
// imported functions.
namespace conv {
// Same parameters and result under three conventions, so beyond the function names only the
// convention differs in the symbols.
int __cdecl add_cdecl(int a, int b) { return a + b; }
int __stdcall add_stdcall(int a, int b) { return a + b; }
int __fastcall add_fastcall(int a, int b) { return a + b; }
// A variable argument list needs __cdecl, where the caller, who knows how much was pushed, clears
// the stack.
void __cdecl print(const char* format, ...) {}
void __stdcall callback(void* context) {}
short __fastcall narrow(long value) { return (short)value; }
}  // namespace conv

struct Caller {
    void __thiscall thiscall_member(int a);
    void __cdecl cdecl_member(int a);
    void __stdcall stdcall_member(int a);
    void __fastcall fastcall_member(int a);
    static int __stdcall static_stdcall(int a);
};
void Caller::thiscall_member(int) {}
void Caller::cdecl_member(int) {}
void Caller::stdcall_member(int) {}
void Caller::fastcall_member(int) {}
int Caller::static_stdcall(int a) { return a; }

extern "C" int c_function(int a) { return a; }
// On 32-bit x86, C names carry the argument size for this convention: two ints give _c_stdcall@8,
// and the __fastcall one below gives @c_fastcall@4.
extern "C" int __stdcall c_stdcall(int a, int b) { return a + b; }
extern "C" int __fastcall c_fastcall(int a) { return a; }
extern "C" int c_variable = 1;

__declspec(dllimport) int imported(int a, const char* b);
__declspec(dllimport) extern int imported_value;
namespace lib {
struct __declspec(dllimport) Remote {
    Remote();
    ~Remote();
    int call(int what) const;
    static int s_calls;
};
}  // namespace lib
__declspec(dllexport) void exported(unsigned short a, float b) {}

int use_imports() {
    // Creating and destroying this object needs the imported constructor and destructor, in
    // addition to the imports named in the return line.
    lib::Remote remote;
    return imported(imported_value, "x") + remote.call(lib::Remote::s_calls);
}
