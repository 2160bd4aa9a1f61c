/*
 * Declares library-style templates inside macro-decorated namespaces, with a rebound allocator
 * type, an out-of-class member and a trailing return type.
 */
namespace std _GLIBCXX_VISIBILITY(default)
{
_GLIBCXX_BEGIN_NAMESPACE_VERSION
  template<typename _Tp, typename _Alloc>
    struct _Vector_base
    {
      // rebind is a member template of a dependent type, so both typename and template are
      // required.
      typedef typename __gnu_cxx::__alloc_traits<_Alloc>::template
	rebind<_Tp>::other _Tp_alloc_type;
      typedef typename __gnu_cxx::__alloc_traits<_Tp_alloc_type>::pointer
       	pointer;
#if __cplusplus >= 201103L
      _Vector_base() = default;
#endif
      constexpr bool operator==(const _Vector_base&) const noexcept { return true; }
    };
  template<typename _Tp, typename _Alloc>
    void
    vector<_Tp, _Alloc>::reserve(size_type __n)
    { if (__n > this->max_size()) __throw_length_error(__N("vector::reserve")); }
  // The return type trails because it uses the parameter t.
  extern "C++" template<class T> auto f(T t) -> decltype(t + 1) { return t + 1; }
_GLIBCXX_END_NAMESPACE_VERSION
}
