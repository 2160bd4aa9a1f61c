/*
 * Collects C header declarations in which macros wrap parameter lists and calls.
 */
#ifndef FORMS_H
#define FORMS_H
#ifdef __cplusplus
extern "C" {
#endif
#define FAR
/* Passes a parenthesised list through unchanged, hence the double parentheses at the use: OF((int
   strm)) becomes (int strm). */
#define OF(args) args
#define deflateInit(strm, level) \
  deflateInit_((strm), (level), "1.2", (int)sizeof(int))
typedef struct gzFile_s *gzFile;
typedef struct { int quot; } div_t, *pdiv_t;
extern long inflateMark OF((int strm));
int inflateBack(int s, void FAR *in_desc, void FAR *out_desc);
int gzprintf(gzFile file, const char *format, ...);
extern char *tmpnam(char[20]);
void *memcpy(void *__restrict d, const void *__restrict s, unsigned long n);
struct o { struct o *(*chunkfun)(void *, unsigned long); unsigned a : 3, b : 2; } var2, *pv;
enum
{
  /* The macro is defined after this name, so the next FP_NAN expands to 0 and FP_ZERO becomes 1. */
  FP_NAN =
# define FP_NAN 0
    FP_NAN,
  FP_ZERO
};
__extension__ typedef long long quad_t;
extern int f(const char *s) __attribute__((__nonnull__(1))) __attribute__((__pure__));
static const int table[] = {};
#ifdef __cplusplus
}
#endif
#endif
