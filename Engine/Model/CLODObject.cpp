#include "Engine/Model/CLODObject.h"

void CLODObject::RemovePoly(int position) {
    m_daPolygons.Remove(position);
    m_daIndices.Remove(position);
}

int CLODObject::FindIndex(int v) const {
    int low = 0, high = m_daIndices.Count() - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const int at = m_daIndices[middle];
        if (v < at)
            high = middle - 1;
        else if (v > at)
            low = middle + 1;
        else
            return middle;
    }
    return high;
}

void CLODObject::AddPoly(const POLYGON& polygon, int index) {
    m_daPolygons.Add(polygon);
    m_daIndices.Add(index);
}
