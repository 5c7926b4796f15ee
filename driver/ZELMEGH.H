/*
 * ZELMEGH.H - the public interface of the ZELM fiscal register driver.
 *
 * Every function is synchronous and returns one status byte (StatusCode);
 * 0 means success. ZELM_getErrorString turns any status into its message.
 * Texts are NUL-terminated byte strings in Windows-1251; outputs go
 * through pointers the caller owns. The driver keeps no state between
 * calls apart from the open port, writes no log and allocates nothing for
 * the caller.
 *
 * Calls are serialised inside the library: a second thread that calls in
 * while another call runs waits for it to finish.
 *
 * Status codes every function may return besides its own:
 *   201  no port open ("Отсутствует связь с ФР по данному COM-порту")
 *   243  an argument out of range, or a required pointer that is null
 *   250  the line failed or the register did not answer
 *   126, 127  the answer came back too short, or damaged and not repaired
 *   any other code: the register's own status byte, passed on unchanged
 *
 * Each function's block below begins with a // line naming it and ends
 * at a line of hyphens.
 */
#ifndef ZELMEGH_H
#define ZELMEGH_H

#if defined(_WIN32) && !defined(_WIN64)
#  define ZELM_CALL __stdcall
#else
#  define ZELM_CALL
#endif

#if defined(_WIN32)
#  if defined(ZELM_BUILDING)
#    define ZELM_API __declspec(dllexport)
#  else
#    define ZELM_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define ZELM_API __attribute__((visibility("default")))
#else
#  define ZELM_API
#endif

/* The result of every function: 0 is success, anything else a status code. */
typedef unsigned char StatusCode;

/* A date and time as the register keeps it: the year as the register gives
 * it (two digits, no century added). Dates read from packed records have
 * hour and minute 0. */
typedef struct DateTimeRecord {
    int day;
    int month;
    int year;
    int hour;
    int minute;
} DateTimeRecord;

/* What ZELM_testFR reports about the register, field by field. */
typedef struct DiagnosticRecord {
    int totalNumDoc;   /* running number of documents */
    int totalNumSmen;  /* running number of shifts */
    int blocking;      /* lock code */
    int ncheck;        /* current receipt number within the shift */
    int ncdz;          /* completed documents */
    int ncdn;          /* uncompleted documents */
    int ncda;          /* annulled documents */
    int ncdzpd;        /* completed slip documents */
    int nsn;           /* number of the last meter reading */
    int numDayResults; /* day totals in fiscal memory (-1 when none is sound) */
    int day;           /* date of the last sound day total */
    int month;
    int year;
    int numReg;        /* fiscalisations done, 0 to 5 */
    int numLastReport; /* number of the last fiscal report */
} DiagnosticRecord;

#ifdef __cplusplus
extern "C" {
#endif

// ZELM_getErrorString: the message of a status code.
//   buffer     - receives the message, Windows-1251, NUL-terminated
//   bufferLen  - in: the size of buffer in bytes; out: the message length
//                plus 1 on success, unchanged otherwise
//   errorCode  - any status code; a code without a message of its own gets
//                "Неизвестная ошибка" (the message of 254)
// Needs no connection.
// Returns 0; 237 when the message and its NUL do not fit (buffer then
// holds as much as fits, terminated; with bufferLen 0 nothing is written);
// 243 when buffer or bufferLen is null.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_getErrorString(char *buffer, unsigned int *bufferLen,
                                                  unsigned char errorCode);

// ZELM_connect: opens the serial port with the given number.
//   portNum - 1 to 255. On Linux port n is the device named by the
//             environment variable ZELM_COM<n> when that is set and not
//             empty, else /dev/ttyS<n-1>.
// The line is set to 115200 baud, 8 data bits, no parity, 1 stop bit, no
// flow control, DTR raised and RTS dropped, and is held exclusively until
// it is closed. Nothing is sent: success means the port is open, not that
// a register answers.
// Returns 0; 252 for port 0 (tested first); 253 when a port is already
// open (it stays open); 201 when the device cannot be opened, is not a
// terminal, or is held by another program.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_connect(unsigned char portNum);

// ZELM_disconnect: closes the open port.
// Returns 0; 201 when no port is open.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_disconnect(void);

// ZELM_getAPIVersion: the version of this interface.
//   buffer - receives "ВЕРСИЯ 5.10" (Windows-1251) and its NUL: it must
//            hold 12 bytes
// Needs no connection.
// Returns 0; 243 when buffer is null.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_getAPIVersion(char *buffer);

// ZELM_isAlive: the register's status poll (command 0x3F).
//   cmd   - the command the register is still executing, 0 when idle
//   prn   - the printer state, 0 when ready (8: printer not ready)
//   flags - the register's 16-bit status word
// All three are set to 0 first, and stay 0 on any error. It does not
// wait for the register: it is the poll itself.
// Returns 0; 201 when not connected; 243 when a pointer is null; the
// exchange's status (250, 126, 127) or the register's own.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_isAlive(unsigned char *cmd, unsigned char *prn,
                                           unsigned int *flags);

// ZELM_getPrnStatus: the printer's state, asked for afresh. Passes a run
// of printer status requests through the print-buffer command 0x21 (17
// frames, their answers not looked at), then polls the register as
// ZELM_isAlive does.
//   cmd, prn, flags - as for the status poll; not cleared when the port is
//                     closed
// A dead line (250) during the run ends it at once.
// Returns the status poll's result; 201 when not connected; 243 for a
// null pointer.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_getPrnStatus(unsigned char *cmd, unsigned char *prn,
                                                unsigned int *flags);

// ZELM_requestLastAnswer: the register's last answer once more (command
// 0x05), without its CRC.
//   count - out: the answer's length without its CRC; left as it was when
//           not connected, when the line is dead (250), or when the answer
//           was too short
//   data  - out, at least 253 bytes: on success the answer from its status
//           byte on (data[0] is 0); data[0] is 0 on any error
// It does not wait for the register.
// Returns 0; the register's status for the repeated answer (count still
// set); 127 when the answer was shorter than 3 bytes; 201, 243, 250.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_requestLastAnswer(unsigned char *count, unsigned char *data);

// ZELM_getROMVersion: the firmware's version number and date.
//   version - out: the version number (0 on error)
//   date    - out, 11 bytes, NOT NUL-terminated: the date as day, month,
//             year, e.g. "19 Dec 2005"; pass 12 bytes with the last one 0
//             to get a text. date[0] is 0 on error.
// Returns 0 (or the wait's status: the register is polled until idle);
// 201 when not connected; 243 for a null pointer; the exchange's status.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_getROMVersion(unsigned char *version, char *date);

// ZELM_getSerialNo: the factory serial number from the fiscal memory.
//   serial - out, 13 bytes: 12 characters and a NUL; empty on error
// Returns 0 (or the wait's status); 203 when no serial number was ever
// written; 201 when not connected; 243 for a null pointer; the read's
// status.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_getSerialNo(char *serial);

// ZELM_testFR: a diagnostic summary of the register's counters and fiscal
// memory.
//   record - out: filled field by field in the order of DiagnosticRecord;
//            it is not cleared first, so on an error part way the fields
//            before the failing read are filled and the rest keep what the
//            caller put there. day, month and year are written only when
//            a sound day total exists. The scan of day totals stops at the
//            first damaged record, or after 4096 records.
// Slow: one memory read and one status poll for nearly every field, and
// two exchanges for every day total in the fiscal memory.
// Returns 0 (or the last wait's status); 201 when not connected; 243 for
// a null pointer; the status of a failing read.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_testFR(DiagnosticRecord *record);

// ZELM_setDateTime: sets the register's clock (command 0x79).
//   dateTime - day, month, year (two digits), hour, minute; each goes as
//              its low byte. The register judges the values.
// Returns 0 (or the wait's status); 136 when the register refuses the date
// or time; 201 when not connected; 243 for a null pointer.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_setDateTime(const DateTimeRecord *dateTime);

// ZELM_getDateTime: reads the register's clock (command 0x64).
//   dateTime - out: day, month, year (two digits), hour, minute; left as
//              it was when the register refuses the command, filled
//              otherwise (even when the wait after it fails)
// Returns 0 (or the wait's status); 201 when not connected; 243 for a null
// pointer; the register's status.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_getDateTime(DateTimeRecord *dateTime);

// ZELM_getCash: the cash in the drawer.
//   cash - out: the amount in currency units; 0 on any error
// Returns 0 (or the wait's status); 201 when not connected; 243 for a null
// pointer; the read's status.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_getCash(double *cash);

// ZELM_isSmenaOpen: whether a shift is open.
//   isOpen - out: the number of the current receipt within the shift;
//            non-zero means a shift is open. Left as it was when not
//            connected, 0 on any other error.
// Returns 0 (or the wait's status); 201 when not connected; 243 for a null
// pointer; the read's status.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_isSmenaOpen(unsigned int *isOpen);

// ZELM_getStartSmenaDate: when the current shift began (or the last one,
// when none is open).
//   dateTime - out: day, month, year, hour, minute; all 0 on error
// Returns 0 (or the wait's status); 201 when not connected; 243 for a null
// pointer; the status of a failing read.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_getStartSmenaDate(DateTimeRecord *dateTime);

// ZELM_getNumSmen: the number of the shift that is open, or of the one
// closed last.
//   numSmen - out: the shift number; 0 on error and before the first shift
// Returns 0 (or the wait's status); 201 when not connected; 243 for a null
// pointer; the status of a failing read.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_getNumSmen(unsigned int *numSmen);

#ifdef __cplusplus
}

// ZELM_doCommand: the raw exchange. Sends one complete request frame
// (command byte, data, CRC-16 high byte first) and reads the answer.
//   request    - the frame, CRC included
//   requestLen - its length in bytes, 3 to 255
//   answer     - receives the answer frame (status, data, CRC); it must
//                hold 255 bytes
//   answerLen  - out: the answer's length in bytes, status and CRC
//                included; 255 after status 250
// The request is sent again (up to 20 times in all) while the register
// reports a damaged request (128) or answers with 1 or 2 bytes. An answer
// with a wrong CRC is asked for again with command 0x05 (up to 20 times).
// The symbol is exported with C++ linkage, decorated with its argument
// types.
// Returns the status byte of the answer; 250 when no port is open, a
// write fails or nothing arrives within 4 s; 126 when the answer stayed
// shorter than 3 bytes; 127 when no answer with a correct CRC was had
// (answer then holds 7F A0 FE); 243 for a null pointer or a length
// outside 3 to 255.
//------------------------------------------------------------------------
ZELM_API unsigned char ZELM_CALL ZELM_doCommand(unsigned char *request, unsigned int requestLen,
                                                unsigned char *answer, unsigned int *answerLen);
#endif

#endif /* ZELMEGH_H */
