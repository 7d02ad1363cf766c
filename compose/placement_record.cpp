#include "compose/placement_record.h"

const char* FitName(Fit fit)
{
    switch (fit) {
    case Fit::Stretch:
        return "stretch";
    case Fit::Cover:
        return "cover";
    case Fit::Contain:
        return "contain";
    }
    return "";
}
