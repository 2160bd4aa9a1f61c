/* Declares a function, an enum and macro-built interfaces; MM_HARD's self-named macro lets #ifdef
   see the enumerator. */
extern int fmtmsg (long int __classification, const char *__label);
enum
{
  MM_HARD = 0x001,
#define MM_HARD MM_HARD
  MM_SOFT = 0x002
};
struct A { STDMETHOD(QueryInterface)(THIS_ REFIID riid, void **ppv) PURE; };
class DECLSPEC_UUID("0000") IFoo : public IUnknown { public: virtual HRESULT STDMETHODCALLTYPE Run() = 0; };
