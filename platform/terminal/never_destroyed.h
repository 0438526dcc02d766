// An object made on first use and never destroyed: a thread of ours may still use it while
// the process exits. It lives in the program's own storage, so that making it allocates
// nothing: no malloc of the start-up's, and a large object's pages come only as they are used.
#pragma once

#include <new>

namespace terminal {

template <class T>
T& NeverDestroyed() {
    alignas(T) static unsigned char storage[sizeof(T)];
    static T* const object = new (storage) T;
    return *object;
}

}  // namespace terminal
