/*
 * Keeps Head, Tail and Count in step as nodes come and go; equal pointers may be stored more than
 * once, and Locate then finds the earliest.
 */
#include "PointerList.h"

#include <new>

CPointerList::~CPointerList() { Clear(); }

CPointerList::Node* CPointerList::Append(void* pointer) {
    Node* node = new (std::nothrow) Node{Tail, nullptr, pointer};
    if (node == nullptr) return nullptr;
    if (Tail != nullptr) {
        Tail->Next = node;
    } else {
        Head = node;
    }
    Tail = node;
    ++Count;
    return node;
}

CPointerList::Node* CPointerList::Locate(const void* pointer) const {
    for (Node* node = Head; node != nullptr; node = node->Next) {
        if (node->Pointer == pointer) return node;
    }
    return nullptr;
}

bool CPointerList::AppendAll(const CPointerList& other) {
    for (Node* node = other.Head; node != nullptr; node = node->Next) {
        if (Append(node->Pointer) == nullptr) return false;
    }
    return true;
}

// The node must belong to this list and is freed here. A missing neighbour means the node was at
// an end, so Head or Tail is updated instead.
void CPointerList::Remove(Node* node) {
    (node->Previous != nullptr ? node->Previous->Next : Head) = node->Next;
    (node->Next != nullptr ? node->Next->Previous : Tail) = node->Previous;
    --Count;
    delete node;
}

void CPointerList::Clear() {
    while (Head != nullptr) {
        Node* next = Head->Next;
        delete Head;
        Head = next;
    }
    Tail = nullptr;
    Count = 0;
}
