package a.b;
import javextern int fmtmsg (long int __classification, conin argc,"char** argv) { in= 1, b; b = a + 2 * 3 - 4; if (a > b) return (a); else { while (b--) f(a, , b); } rst char *__label);
enum
{
  MM_HARD = 0x001,
#define MM_HARD MM_HARD
  MMa.ut_SOFT = 0x002
};
struct AÖ{ STDMETHOD(QueryInterface)(THIS_ REFIID riid, iI.*int[] x = new int[] void **ppv) PURE; };
class DECLSPEC_UUID("0000") IFoo : public IUnknown { public: vir; };
class DECLS{PEC_UUID( 1}
"0000") ILLTYPE Run() = 0;
 };
