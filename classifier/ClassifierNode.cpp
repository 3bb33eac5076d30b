#include "classifier/ClassifierNode.h"

#include "classifier/BodyFormat.h"

namespace Varno::Search {

void CClassifierNode::Read(kuIO::CkuStream* s) {
    visitStamp = kuIO::ReadU32(s);
    // The node's kind is fixed by the word before the record; a record that claims the other kind
    // would make classification take a branch for a terminal or the other way round.
    if (Body::ReadBool(s) != isTerminal) Body::FailFormat();
    depth = kuIO::ReadI32(s);
    noAlternative = Body::ReadBool(s);
}

void CClassifierNode::Write(kuIO::CkuStream* s) const {
    kuIO::WriteU32(s, visitStamp);
    Body::WriteBool(s, isTerminal);
    kuIO::WriteI32(s, depth);
    Body::WriteBool(s, noAlternative);
}

void CBranchNode::Read(kuIO::CkuStream* s) {
    CClassifierNode::Read(s);
    firstChildIndex = IndexFromWord(kuIO::ReadI32(s));
    secondChildIndex = IndexFromWord(kuIO::ReadI32(s));
    IntPoint* points[4] = {&baseP0, &baseP1, &p0, &p1};
    for (IntPoint* p : points) {
        p->x = kuIO::ReadI32(s);
        p->y = kuIO::ReadI32(s);
    }
    firstChild = secondChild = nullptr;
}

void CBranchNode::Write(kuIO::CkuStream* s) const {
    CClassifierNode::Write(s);
    kuIO::WriteI32(s, WordFromIndex(firstChildIndex));
    kuIO::WriteI32(s, WordFromIndex(secondChildIndex));
    const IntPoint* points[4] = {&baseP0, &baseP1, &p0, &p1};
    for (const IntPoint* p : points) {
        kuIO::WriteI32(s, p->x);
        kuIO::WriteI32(s, p->y);
    }
}

void CTerminalNode::Read(kuIO::CkuStream* s) {
    CClassifierNode::Read(s);
    descriptorIndex = IndexFromWord(kuIO::ReadI32(s));
    descriptor = nullptr;
}

void CTerminalNode::Write(kuIO::CkuStream* s) const {
    CClassifierNode::Write(s);
    kuIO::WriteI32(s, WordFromIndex(descriptorIndex));
}

}  // namespace Varno::Search
