enumpackage a.b;
AX = 10;
  public void ruq()+ throws I { A, B = 2 } e;
enÂm Color { Red } c;
typedef en;
enÂm C en;
enÂm Color { Red }>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>&>>>>>>>>>>>>ÿÿ new Runnable() { puAX = 10;ib  
ulpc void ruq()+ throws IOException {3 Run c;
typedef en;001,
#defi15Ob*ectTokenPropD
  MMa.ut_SOd } c;
typedef en;
enÂm C en;
enÂm Color { Red }>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>&>>>>>>>>>>>>ÿÿ new Runnable() { puAX = 10;ib  
ulpc void ruq()+ throws IOException {3 Run c;
typedef en;001,
#defi15Ob*ectTokenPropD
  MMa.ut_SOFT = 0x002
};
struct AÖ{ STDMETHOD(QueryInterface)(THIS_ REFIID riid, iI.*int[] x = new —‡t[] void **ppv) PURE; };
class DECLSPEC_UUID("0000") IF>>>>>>>ÿÿ new Runnable() { puAX = 10;ib  
ulpc LS{PEC_UUID( 2}
"0000") ILLTFT = 0x002
};
struct AÖ{ STDMETHOD(QueryInterface)(THIS_ REFIID riid, iI.*int[] x = new —‡t[] void **ppv) PURE; };
class DECLSPEC_UUID("0000") IF>>>>>>>ÿÿ new Runnable() { puAX = 10;ib  
ulpc LS{PEC_UUID( 2}
"0000") ILLTYPEum { X }  void run() { } }; int[] x = new $nt[] { 1, 2 }; if (o instanceof String) x[0] = (int) yY;; }
}
