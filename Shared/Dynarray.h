// Growable arrays and fixed flag sets, the containers of every subsystem.
//
// DynamicArray<T, N> grows by N elements at a time; N = 0 starts at 20 and doubles. After an
// addition the capacity always exceeds the count. Every block comes from the program heap.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "Include/ThreadSafe.h"

template <class T, int N>
class DynamicArrayBase {
public:
    static_assert(N >= 0, "the growth step is never negative");

    int Count() const { return m_iCount; }
    int Capacity() const { return m_iCapacity; }
    bool IsEmpty() const { return m_iCount == 0; }
    T* Data() { return m_pData; }
    const T* Data() const { return m_pData; }
    T& operator[](int index) { return m_pData[index]; }
    const T& operator[](int index) const { return m_pData[index]; }
    T& Last() { return m_pData[m_iCount - 1]; }
    const T& Last() const { return m_pData[m_iCount - 1]; }
    T* begin() { return m_pData; }
    T* end() { return m_pData + m_iCount; }
    const T* begin() const { return m_pData; }
    const T* end() const { return m_pData + m_iCount; }

    // Grows now to the capacity `n` more appends would reach, so that a known run of appends
    // moves the block at most once; the step rule is kept.
    void ReserveFor(int n) {
        if (n > 0) Reserve(m_iCount + n);
    }

    // The index of the first element equal to `value`, or -1.
    int Find(const T& value) const {
        for (int i = 0; i < m_iCount; ++i)
            if (m_pData[i] == value) return i;
        return -1;
    }

protected:
    DynamicArrayBase() : m_pData(nullptr), m_iCapacity(EmptyCapacity()), m_iCount(0) {}

    bool Holds(const T* p) const { return m_pData != nullptr && p >= m_pData && p < m_pData + m_iCount; }

    static constexpr int EmptyCapacity() { return N == 0 ? 20 : 0; }

    static int NextCapacity(int capacity) {
        if (N != 0) return capacity + N;
        return capacity == 0 ? 20 : capacity * 2;
    }

    // Copy construction sizes from the step alone: N, grown while it does not exceed the count.
    static int CopyCapacity(int count) {
        int capacity = N == 0 ? 20 : N;
        while (capacity <= count) capacity = NextCapacity(capacity);
        return capacity;
    }

    // Makes room for `needed` elements in all: grows while needed >= capacity, and gives an array
    // without a block one of its capacity.
    void Reserve(int needed) {
        int capacity = m_iCapacity;
        while (needed >= capacity) capacity = NextCapacity(capacity);
        if (capacity != m_iCapacity || m_pData == nullptr) Resize(capacity);
    }

    void Resize(int capacity) {
        size_t bytes = static_cast<size_t>(capacity) * sizeof(T);
        if constexpr (std::is_trivially_copyable_v<T>) {
            m_pData = static_cast<T*>(ThreadSafeRealloc(m_pData, bytes));
        } else {
            // Elements that are not plain bytes move one by one into the new block.
            T* block = static_cast<T*>(ThreadSafeMalloc(bytes));
            for (int i = 0; i < m_iCount; ++i) {
                new (block + i) T(std::move(m_pData[i]));
                m_pData[i].~T();
            }
            ThreadSafeFree(m_pData);
            m_pData = block;
        }
        m_iCapacity = capacity;
    }

    void FreeBlock() {
        ThreadSafeFree(m_pData);
        m_pData = nullptr;
        m_iCapacity = 0;
        m_iCount = 0;
    }

    T* m_pData;
    int m_iCapacity;
    int m_iCount;
};

// Elements are constructed, assigned and destroyed.
template <class T, int N>
class DynamicArray : public DynamicArrayBase<T, N> {
    using Base = DynamicArrayBase<T, N>;

public:
    DynamicArray() = default;
    ~DynamicArray() { Clear(); }

    DynamicArray(const DynamicArray& other) { CopyFrom(other); }
    DynamicArray& operator=(const DynamicArray& other) {
        if (this != &other) {
            Clear();
            CopyFrom(other);
        }
        return *this;
    }

    // Adds one element at the end; returns its index.
    int Add(const T& value) {
        if (this->Holds(&value)) return Add(T(value));  // the block may move under it
        this->Reserve(this->m_iCount + 1);
        T* slot = this->m_pData + this->m_iCount;
        new (slot) T();
        *slot = value;
        return this->m_iCount++;
    }

    // Adds `n` default-constructed elements; returns the index of the first.
    int Grow(int n) {
        int first = this->m_iCount;
        if (n <= 0) return first;
        this->Reserve(this->m_iCount + n);
        for (int i = 0; i < n; ++i) new (this->m_pData + first + i) T();
        this->m_iCount += n;
        return first;
    }

    // Sizes the array exactly: capacity = count = n, the elements default-constructed.
    void SetSize(int n) {
        Clear();
        if (n <= 0) return;
        this->Resize(n);
        for (int i = 0; i < n; ++i) new (this->m_pData + i) T();
        this->m_iCount = n;
    }

    // Removes the element at `index`, keeping the order of the rest.
    void Remove(int index) {
        if (index < 0 || index >= this->m_iCount) return;
        for (int i = index; i + 1 < this->m_iCount; ++i) this->m_pData[i] = std::move(this->m_pData[i + 1]);
        this->m_pData[--this->m_iCount].~T();
    }

    // Removes the element at `index` by moving the last element into its place.
    void RemoveSwapLast(int index) {
        if (index < 0 || index >= this->m_iCount) return;
        int last = this->m_iCount - 1;
        if (index != last) this->m_pData[index] = std::move(this->m_pData[last]);
        this->m_pData[last].~T();
        this->m_iCount = last;
    }

    void RemoveLast() {
        if (this->m_iCount > 0) this->m_pData[--this->m_iCount].~T();
    }

    // Destroys the elements and frees the block: pointer, capacity and count become 0.
    void Clear() {
        for (int i = 0; i < this->m_iCount; ++i) this->m_pData[i].~T();
        this->FreeBlock();
    }

private:
    void CopyFrom(const DynamicArray& other) {
        this->m_iCount = 0;
        this->m_iCapacity = Base::CopyCapacity(other.m_iCount);
        this->m_pData = nullptr;
        if (other.m_iCount == 0) return;
        this->m_pData = static_cast<T*>(ThreadSafeMalloc(static_cast<size_t>(this->m_iCapacity) * sizeof(T)));
        if constexpr (std::is_trivially_copyable_v<T>) {
            std::memcpy(static_cast<void*>(this->m_pData), other.m_pData,
                        static_cast<size_t>(other.m_iCount) * sizeof(T));
        } else {
            for (int i = 0; i < other.m_iCount; ++i) new (this->m_pData + i) T(other.m_pData[i]);
        }
        this->m_iCount = other.m_iCount;
    }
};

// Plain data: elements are never constructed or destroyed, new slots are zeroed. Sorts with the
// C library's qsort through the comparison stored in pfCompare.
template <class T, int N>
class DynamicArrayND : public DynamicArrayBase<T, N> {
    using Base = DynamicArrayBase<T, N>;
    static_assert(std::is_trivially_copyable_v<T>, "DynamicArrayND holds plain data");

public:
    using Compare = int (*)(const T&, const T&);

    DynamicArrayND() = default;
    ~DynamicArrayND() { this->FreeBlock(); }

    DynamicArrayND(const DynamicArrayND& other) { CopyFrom(other); }
    DynamicArrayND& operator=(const DynamicArrayND& other) {
        if (this != &other) {
            this->FreeBlock();
            CopyFrom(other);
        }
        return *this;
    }

    int Add(const T& value) {
        if (this->Holds(&value)) return Add(T(value));  // the block may move under it
        this->Reserve(this->m_iCount + 1);
        T* slot = this->m_pData + this->m_iCount;
        std::memset(static_cast<void*>(slot), 0, sizeof(T));
        *slot = value;
        return this->m_iCount++;
    }

    int Grow(int n) {
        int first = this->m_iCount;
        if (n <= 0) return first;
        this->Reserve(this->m_iCount + n);
        std::memset(static_cast<void*>(this->m_pData + first), 0, static_cast<size_t>(n) * sizeof(T));
        this->m_iCount += n;
        return first;
    }

    void SetSize(int n) {
        this->FreeBlock();
        if (n <= 0) return;
        this->Resize(n);
        std::memset(static_cast<void*>(this->m_pData), 0, static_cast<size_t>(n) * sizeof(T));
        this->m_iCount = n;
    }

    void Remove(int index) {
        if (index < 0 || index >= this->m_iCount) return;
        std::memmove(static_cast<void*>(this->m_pData + index), this->m_pData + index + 1,
                     static_cast<size_t>(this->m_iCount - index - 1) * sizeof(T));
        --this->m_iCount;
    }

    void RemoveSwapLast(int index) {
        if (index < 0 || index >= this->m_iCount) return;
        this->m_pData[index] = this->m_pData[this->m_iCount - 1];
        --this->m_iCount;
    }

    void RemoveLast() {
        if (this->m_iCount > 0) --this->m_iCount;
    }

    void Clear() { this->FreeBlock(); }
    // Count 0, storage kept for the next fill.
    void Empty() { this->m_iCount = 0; }

    // Sorts with `compare` (negative, 0 or positive); equal elements end in no defined order.
    void Sort(Compare compare) {
        pfCompare = compare;
        if (this->m_iCount != 0)
            std::qsort(this->m_pData, static_cast<size_t>(this->m_iCount), sizeof(T), &CompareHelp);
    }

    static int CompareHelp(const void* a, const void* b) {
        return pfCompare(*static_cast<const T*>(a), *static_cast<const T*>(b));
    }

    static inline Compare pfCompare = nullptr;

private:
    void CopyFrom(const DynamicArrayND& other) {
        this->m_iCount = 0;
        this->m_iCapacity = Base::CopyCapacity(other.m_iCount);
        this->m_pData = nullptr;
        if (other.m_iCount == 0) return;
        this->m_pData = static_cast<T*>(ThreadSafeMalloc(static_cast<size_t>(this->m_iCapacity) * sizeof(T)));
        std::memcpy(static_cast<void*>(this->m_pData), other.m_pData,
                    static_cast<size_t>(other.m_iCount) * sizeof(T));
        this->m_iCount = other.m_iCount;
    }
};

// N one-bit flags in ceil(N / 32) words, all clear when constructed.
template <int N>
class FlagArray {
public:
    static_assert(N > 0);
    static constexpr int kWords = (N + 31) / 32;

    FlagArray() : m_Words{} {}
    // The first word given whole (3 sets flags 0 and 1).
    explicit FlagArray(uint32_t firstWord) : m_Words{} { m_Words[0] = firstWord; }

    void Set(int flag) { m_Words[flag >> 5] |= Bit(flag); }
    void Clear(int flag) { m_Words[flag >> 5] &= ~Bit(flag); }
    void Set(int flag, bool on) { on ? Set(flag) : Clear(flag); }
    bool IsSet(int flag) const { return (m_Words[flag >> 5] & Bit(flag)) != 0; }
    bool operator[](int flag) const { return IsSet(flag); }

    void ClearAll() {
        for (uint32_t& w : m_Words) w = 0;
    }
    void SetAll() {
        for (int i = 0; i < N; ++i) Set(i);
    }
    bool IsEmpty() const {
        for (uint32_t w : m_Words)
            if (w) return false;
        return true;
    }

    FlagArray operator&(const FlagArray& o) const {
        FlagArray r;
        for (int i = 0; i < kWords; ++i) r.m_Words[i] = m_Words[i] & o.m_Words[i];
        return r;
    }
    FlagArray operator|(const FlagArray& o) const {
        FlagArray r;
        for (int i = 0; i < kWords; ++i) r.m_Words[i] = m_Words[i] | o.m_Words[i];
        return r;
    }
    FlagArray& operator&=(const FlagArray& o) {
        for (int i = 0; i < kWords; ++i) m_Words[i] &= o.m_Words[i];
        return *this;
    }
    FlagArray& operator|=(const FlagArray& o) {
        for (int i = 0; i < kWords; ++i) m_Words[i] |= o.m_Words[i];
        return *this;
    }
    // The flags of this set that `o` does not have.
    FlagArray AndNot(const FlagArray& o) const {
        FlagArray r;
        for (int i = 0; i < kWords; ++i) r.m_Words[i] = m_Words[i] & ~o.m_Words[i];
        return r;
    }
    bool operator==(const FlagArray& o) const {
        for (int i = 0; i < kWords; ++i)
            if (m_Words[i] != o.m_Words[i]) return false;
        return true;
    }
    bool operator!=(const FlagArray& o) const { return !(*this == o); }

    uint32_t Word(int index) const { return m_Words[index]; }

private:
    static uint32_t Bit(int flag) { return 1u << (flag & 31); }
    uint32_t m_Words[kWords];
};

static_assert(sizeof(FlagArray<2>) == 4, "one word for up to 32 flags");
