/*
 * Turns the edition code of a state record into an Edition and an Edition into its display name;
 * an unlisted code gives None, whose name is empty.
 */
#include "platform/devlink/McaRecords.h"

namespace devlink {

Edition EditionOf(const McaStateZef& zef, const McaState& state) {
    switch (zef.nEdition) {
    case edition::TolvOrSorn:
        // This code covers two editions, so the serial number decides: 2910 is Sorn, 2911 is Tolv.
        return state.nSerialNumber < edition::kFirstTolvSerial ? Edition::Sorn : Edition::Tolv;
    case edition::Ristel:
        return Edition::Ristel;
    case edition::Dalv:
        return Edition::Dalv;
    case edition::Fesk:
        return Edition::Fesk;
    default:
        return Edition::None;
    }
}

const char* EditionName(Edition e) {
    switch (e) {
    case Edition::Sorn:
        return "Sorn";
    case Edition::Tolv:
        return "Tolv";
    case Edition::Ristel:
        return "Ristel";
    case Edition::Dalv:
        return "Dalv";
    case Edition::Fesk:
        return "Fesk";
    case Edition::None:
        break;
    }
    return "";
}

} // namespace devlink
