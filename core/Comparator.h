#pragma once

namespace Vantor
{

// Ordering of two values, used by the containers' sort.
template <typename T>
class AbstractComparator
{
public:
    virtual ~AbstractComparator() = default;

    // Below 0 when a sorts before b, 0 when they are equivalent, above 0 after.
    virtual int compare(const T& a, const T& b) const = 0;
    virtual bool equals(const T& a, const T& b) const = 0;
};

// In-place quicksort of the positions first .. last (both included) with a
// middle pivot and Hoare partitioning; not stable. elementAt(i) gives read
// access to position i, swapPositions(a, b) exchanges two positions (the
// container's own swap, so a subclass's replacement takes effect).
//
// The two parts left after a partition are disjoint, so sorting the smaller
// one first changes nothing in the result; it keeps the recursion depth
// logarithmic for any input. The scans are also kept inside the range, so an
// inconsistent comparator yields some order but never reads out of bounds.
template <typename T, typename ElementAt, typename SwapPositions>
void quickSortRange(const AbstractComparator<T>& comparator, int first, int last, ElementAt&& elementAt,
                    SwapPositions&& swapPositions)
{
    while (first < last)
    {
        // Copy of the pivot: it stays fixed while the elements move.
        const T pivot(elementAt(static_cast<int>((static_cast<unsigned>(first) + static_cast<unsigned>(last)) >> 1)));

        int i = first;
        int j = last;
        for (;;)
        {
            while (i < last && comparator.compare(elementAt(i), pivot) < 0)
                ++i;
            while (j > first && comparator.compare(elementAt(j), pivot) > 0)
                --j;
            if (i > j)
                break;

            swapPositions(i, j);
            ++i;
            --j;
            if (i > j)
                break;
        }

        // Parts: first .. j and i .. last.
        if (j - first < last - i)
        {
            if (first < j)
                quickSortRange(comparator, first, j, elementAt, swapPositions);
            first = i;
        }
        else
        {
            if (i < last)
                quickSortRange(comparator, i, last, elementAt, swapPositions);
            last = j;
        }
    }
}

} // namespace Vantor
