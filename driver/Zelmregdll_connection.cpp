// SPDX-License-Identifier: MIT
// The connection, the API version, the message of a status code and the
// register's status poll.
#include "Zelmregdll.h"
#include "Zelmregdll_helpers.h"

#include "Zelmregport.h"
#include "api_boundary.h"
#include "cp1251.h"
#include "status_codes.h"

#include <ZELMEGH.H>

#include <cstring>
#include <string>

using namespace zelm;

StatusCode ZELM_CALL ZELM_getErrorString(char *buffer, unsigned int *bufferLen, unsigned char errorCode) {
    return atBoundary([&]() -> Status {
        if (Status s = requirePointers(buffer, bufferLen)) return s;
        if (*bufferLen == 0) return status::BufferTooSmall;
        const std::string_view message = statusMessage(errorCode);
        if (message.size() < *bufferLen) {
            std::memcpy(buffer, message.data(), message.size());
            buffer[message.size()] = '\0';
            *bufferLen = static_cast<unsigned int>(message.size() + 1);
            return status::Ok;
        }
        std::memcpy(buffer, message.data(), *bufferLen - 1);
        buffer[*bufferLen - 1] = '\0';
        return status::BufferTooSmall;
    });
}

StatusCode ZELM_CALL ZELM_connect(unsigned char portNum) {
    return atBoundary([&]() -> Status {
        if (portNum == 0) return status::BadPortNumber;
        if (isConnected()) return status::AlreadyConnected;
        return openPort(portNum) ? status::Ok : status::NotConnected;
    });
}

// An extension of this driver, beside its original functions: a device
// named by its path rather than by a port number, for the links that stay
// put (/dev/serial/by-id/) and for ports the numbering does not reach. The
// path goes to the device as given; the environment plays no part.
StatusCode ZELM_CALL ZELM_connectDevice(const char *device) {
    return atBoundary([&]() -> Status {
        if (Status s = requireTexts({textOf(device)})) return s;
        if (isConnected()) return status::AlreadyConnected;
        return openDevice(device) ? status::Ok : status::NotConnected;
    });
}

StatusCode ZELM_CALL ZELM_disconnect(void) {
    return atBoundary([&]() -> Status {
        if (Status s = requireConnection()) return s;
        closePort();
        return status::Ok;
    });
}

StatusCode ZELM_CALL ZELM_getAPIVersion(char *buffer) {
    return atBoundary([&]() -> Status {
        if (Status s = requirePointers(buffer)) return s;
        static const std::string version = utf8ToCp1251("ВЕРСИЯ 5.10");
        std::memcpy(buffer, version.c_str(), version.size() + 1);
        return status::Ok;
    });
}

StatusCode ZELM_CALL ZELM_isAlive(unsigned char *cmd, unsigned char *prn, unsigned int *flags) {
    return atBoundary([&]() -> Status {
        if (Status s = requirePointers(cmd, prn, flags)) return s;
        return pollStatusInto(*cmd, *prn, *flags);
    });
}
