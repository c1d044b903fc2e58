// A doubly linked list of untyped pointers. It owns its nodes and nothing the
// pointers point to.
#pragma once

#include <windows.h>

class CPointerList {
public:
    struct Node {
        Node* Previous;
        Node* Next;
        void* Pointer;
    };

    CPointerList() = default;
    ~CPointerList();
    CPointerList(const CPointerList&) = delete;
    CPointerList& operator=(const CPointerList&) = delete;

    // The new node, or null (and the list unchanged) when it cannot be allocated.
    Node* Append(void* pointer);
    // The first node holding the pointer, compared by address, or null.
    Node* Locate(const void* pointer) const;
    // Appends every pointer of the other list in order; false at the first failed Append.
    bool AppendAll(const CPointerList& other);
    void Remove(Node* node);
    void Clear();

    Node* First() const { return Head; }
    LONG Size() const { return Count; }

private:
    Node* Head = nullptr;
    Node* Tail = nullptr;
    LONG Count = 0;
};
