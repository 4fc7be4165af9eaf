// A vector whose storage comes from calloc and whose new elements are left as the zero bytes
// calloc gave rather than written. Large blocks come straight from the system as untouched
// zero pages, so a big array that is allocated but never used costs no memory and no time.
// Only for types whose value-initialised form is all zero bytes (numbers, plain structs of
// them); resize through resize_zeroed, which zeroes elements that regain room the vector had.
#pragma once
#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

namespace pf {

template <class T>
struct ZeroedAllocator {
    using value_type = T;
    ZeroedAllocator() = default;
    template <class U>
    ZeroedAllocator(const ZeroedAllocator<U>&) {}
    T* allocate(std::size_t n)
    {
        void* p = std::calloc(n ? n : 1, sizeof(T));
        if (!p)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) { std::free(p); }
    // Value-initialisation: the zero bytes are already there.
    template <class U>
    void construct(U*) {}
    template <class U, class... A>
    void construct(U* p, A&&... a) { ::new (static_cast<void*>(p)) U(std::forward<A>(a)...); }
    template <class U>
    bool operator==(const ZeroedAllocator<U>&) const { return true; }
    template <class U>
    bool operator!=(const ZeroedAllocator<U>&) const { return false; }
};

template <class T>
using ZeroedVector = std::vector<T, ZeroedAllocator<T>>;

// v.resize(n) with every new element zero; storage grown for it is not written.
template <class T>
void resize_zeroed(ZeroedVector<T>& v, std::size_t n)
{
    const std::size_t old = v.size();
    const bool in_place = n <= v.capacity();
    v.resize(n);
    if (in_place)
        for (std::size_t i = old; i < n; ++i)
            v[i] = T{};
}

// v holding n zero elements; fresh storage unless v already has room.
template <class T>
void assign_zeroed(ZeroedVector<T>& v, std::size_t n)
{
    v.clear();
    resize_zeroed(v, n);
}

}  // namespace pf
