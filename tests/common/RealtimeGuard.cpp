/*
 * Counts heap and blocking lock calls made by a thread while a RealtimeGuard is armed on it. The
 * replaced allocation functions and pthread calls each pass their name to record and then go on to
 * the real implementation, so the program behaves as usual. The guard and the replacements meet
 * only in three thread-local variables: the armed flag, the count and the first name. Those
 * outlive the guard, which is why results can still be read after disarming, but only on the same
 * thread.
 */
#include "common/RealtimeGuard.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <new>
#include <pthread.h>

// glibc's own entry points. The replacements below must call these, since calling malloc or free
// by their usual names would lead back into themselves.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}

namespace
{
thread_local bool armedHere = false;
thread_local int violationCount = 0;
// A fixed buffer, so that storing the name does not itself allocate.
thread_local char firstWhat[96] = {};

// Outside an armed guard this returns at once. In a sanitizer build nothing calls it, hence
// maybe_unused.
[[maybe_unused]] void record (const char* what) noexcept
{
    if (! armedHere)
        return;

    if (violationCount++ == 0)
    {
        // Only the first violation stores its name. strncpy adds no terminator to a text that
        // fills the space, so the last byte is set by hand and at most 95 characters are kept.
        std::strncpy (firstWhat, what, sizeof (firstWhat) - 1);
        firstWhat[sizeof (firstWhat) - 1] = 0;
    }
}

// RTLD_NEXT searches the objects after this one, so it finds the library's function and not the
// replacement of the same name defined here.
template <typename Fn>
Fn nextSymbol (const char* name) noexcept
{
    return reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
}

// Resolved once at load time, before any guard can be armed (dlsym may allocate).
struct RealLocks
{
    int (*mutexLock) (pthread_mutex_t*) = nextSymbol<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");
    int (*condWait) (pthread_cond_t*, pthread_mutex_t*) = nextSymbol<int (*) (pthread_cond_t*, pthread_mutex_t*)> ("pthread_cond_wait");
    int (*readLock) (pthread_rwlock_t*) = nextSymbol<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_rdlock");
    int (*writeLock) (pthread_rwlock_t*) = nextSymbol<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_wrlock");
};

// A local static, so a lock taken by another file's static initialiser still finds the pointers
// resolved, even before resolvedAtLoad has been set.
const RealLocks& realLocks()
{
    static const RealLocks locks;
    return locks;
}

[[maybe_unused]] const RealLocks& resolvedAtLoad = realLocks();
} // namespace

namespace kd::test
{
// The counters belong to the thread, not to the guard, so use one guard at a time: a second one
// would clear the first one's count and leave the thread disarmed when it ends.
RealtimeGuard::RealtimeGuard()
{
    violationCount = 0;
    firstWhat[0] = 0;
    armedHere = true;
}

RealtimeGuard::~RealtimeGuard() { disarm(); }

void RealtimeGuard::disarm()
{
    // Makes a second call harmless: after an explicit disarm the destructor leaves the thread's
    // flag alone.
    if (armed)
    {
        armedHere = false;
        armed = false;
    }
}

int RealtimeGuard::violations() const { return violationCount; }

std::string RealtimeGuard::firstViolation() const
{
    const bool wasArmed = armedHere;
    armedHere = false; // building the text allocates
    std::string text = violationCount == 0 ? std::string ("none") : std::string (firstWhat);
    armedHere = wasArmed;
    return text;
}
} // namespace kd::test

// A sanitizer build brings its own allocator and interceptors, which these
// replacements would bypass: there the guard records nothing (the normal build
// checks the audio thread).
#ifndef KD_SANITIZERS
//==============================================================================
// C allocation
extern "C" void* malloc (size_t size)
{
    record ("malloc");
    return __libc_malloc (size);
}

extern "C" void* calloc (size_t count, size_t size)
{
    record ("calloc");
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* ptr, size_t size)
{
    record ("realloc");
    return __libc_realloc (ptr, size);
}

extern "C" void free (void* ptr)
{
    // Freeing null releases nothing, so it is not a violation.
    if (ptr != nullptr)
        record ("free");
    __libc_free (ptr);
}

extern "C" int posix_memalign (void** out, size_t alignment, size_t size)
{
    record ("posix_memalign");
    // The failure is returned as an error code, and out is written only on success.
    auto* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}

extern "C" void* aligned_alloc (size_t alignment, size_t size)
{
    record ("aligned_alloc");
    return __libc_memalign (alignment, size);
}

//==============================================================================
// C++ allocation
namespace
{
// Goes straight to glibc, so one new counts once and not again as a malloc. A size of 0 becomes 1
// because operator new must return a non-null pointer.
void* allocate (size_t size, const char* what)
{
    record (what);
    if (auto* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (size_t size, std::align_val_t alignment, const char* what)
{
    record (what);
    if (auto* p = __libc_memalign ((size_t) alignment, size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// Serves the plain and the aligned forms alike, because glibc's free also takes blocks from
// memalign.
void release (void* p) noexcept
{
    if (p != nullptr)
        record ("operator delete");
    __libc_free (p);
}
} // namespace

void* operator new (size_t size) { return allocate (size, "operator new"); }
void* operator new[] (size_t size) { return allocate (size, "operator new[]"); }
// Reports failure by returning null, so it cannot share allocate, which throws.
void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    record ("operator new (nothrow)");
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new[] (size_t size, const std::nothrow_t&) noexcept
{
    record ("operator new[] (nothrow)");
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new (size_t size, std::align_val_t a) { return allocateAligned (size, a, "operator new (aligned)"); }
void* operator new[] (size_t size, std::align_val_t a) { return allocateAligned (size, a, "operator new[] (aligned)"); }

void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, size_t) noexcept { release (p); }
void operator delete[] (void* p, size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { release (p); }

//==============================================================================
// Blocking waits. Try-locks are what real-time code may use, so they pass.
extern "C" int pthread_mutex_lock (pthread_mutex_t* m)
{
    // Recorded before the wait, then passed to the function found through RTLD_NEXT.
    record ("pthread_mutex_lock");
    return realLocks().mutexLock (m);
}

extern "C" int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
{
    record ("pthread_cond_wait");
    return realLocks().condWait (c, m);
}

extern "C" int pthread_rwlock_rdlock (pthread_rwlock_t* l)
{
    record ("pthread_rwlock_rdlock");
    return realLocks().readLock (l);
}

extern "C" int pthread_rwlock_wrlock (pthread_rwlock_t* l)
{
    record ("pthread_rwlock_wrlock");
    return realLocks().writeLock (l);
}
#endif // KD_SANITIZERS
