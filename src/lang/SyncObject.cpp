#include "lang/SyncObject.h"

SyncObject::SyncObject() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

SyncObject::~SyncObject() { pthread_mutex_destroy(&m_mutex); }

void SyncObject::lock() { pthread_mutex_lock(&m_mutex); }
void SyncObject::unlock() { pthread_mutex_unlock(&m_mutex); }
bool SyncObject::tryLock() { return pthread_mutex_trylock(&m_mutex) == 0; }
