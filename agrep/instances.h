// Choosing among a search template's instantiations at run time.
//
// The fast searches are templates over the values they are specialised on
// (a field width, a word or lane count); a compile picks one for its record
// once. A family lists how to make one instance: a type with
//
//     using Pointer = ...;                          // what the choice returns
//     template <int N> static Pointer of(Args...);  // the instance for N
//     static Pointer otherwise(Args...);            // for any other value
//
// and instanceFor builds exactly the instances of the values it is given.
#ifndef DUZOZI16_AGREP_INSTANCES_H
#define DUZOZI16_AGREP_INSTANCES_H

#include <utility>

// FIRST, FIRST + 1, ..., LAST.
template <int FIRST, int... I>
constexpr auto shiftedSequence(std::integer_sequence<int, I...>) {
    return std::integer_sequence<int, FIRST + I...>{};
}
template <int FIRST, int LAST>
using IntRange =
    decltype(shiftedSequence<FIRST>(std::make_integer_sequence<int, LAST - FIRST + 1>{}));

// Family::of<N>(args...) for the N among VALUES equal to `value`, else
// Family::otherwise(args...).
template <typename Family, int... VALUES, typename... Args>
typename Family::Pointer instanceFor(int value, std::integer_sequence<int, VALUES...>,
                                     Args... args) {
    typename Family::Pointer chosen{};
    const bool found =
        ((value == VALUES && ((chosen = Family::template of<VALUES>(args...)), true)) || ...);
    return found ? chosen : Family::otherwise(args...);
}

#endif  // DUZOZI16_AGREP_INSTANCES_H
