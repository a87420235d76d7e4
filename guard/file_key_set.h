// A bounded set of file keys that forgets the least recently used one first;
// shared by the threads of the guard.
#pragma once

#include <cstddef>
#include <list>
#include <mutex>
#include <unordered_map>

#include "guard/file_key.h"

class CFileKeySet {
public:
    explicit CFileKeySet(std::size_t nCapacity) : m_nCapacity(nCapacity) {}

    // True when the key is held; it becomes the most recently used.
    bool Contains(const FileKey& key)
    {
        std::lock_guard lock(m_mutex);
        auto found = m_index.find(key);
        if (found == m_index.end())
            return false;
        m_order.splice(m_order.begin(), m_order, found->second);
        return true;
    }

    void Insert(const FileKey& key)
    {
        std::lock_guard lock(m_mutex);
        auto found = m_index.find(key);
        if (found != m_index.end()) {
            m_order.splice(m_order.begin(), m_order, found->second);
            return;
        }
        if (m_index.size() >= m_nCapacity) {
            m_index.erase(m_order.back());
            m_order.pop_back();
        }
        m_order.push_front(key);
        m_index.emplace(key, m_order.begin());
    }

    void Erase(const FileKey& key)
    {
        std::lock_guard lock(m_mutex);
        auto found = m_index.find(key);
        if (found == m_index.end())
            return;
        m_order.erase(found->second);
        m_index.erase(found);
    }

private:
    std::size_t m_nCapacity;
    std::mutex m_mutex;
    std::list<FileKey> m_order;
    std::unordered_map<FileKey, std::list<FileKey>::iterator, FileKeyHash> m_index;
};
