/* SPDX-License-Identifier: MIT */
/*
 * ZELMEGH.H - the public interface of the ZELM fiscal register driver.
 *
 * Every function is synchronous and returns one status byte (StatusCode);
 * 0 means success. ZELM_getErrorString turns any status into its message.
 * Outputs go through pointers the caller owns. The driver keeps no state
 * between calls apart from the open port, writes no log and allocates
 * nothing for the caller.
 *
 * Texts are NUL-terminated byte strings, and the driver passes them through
 * unchanged, both ways. The register prints in its own code page, 866, so
 * texts for it (names, free text) must be in 866 for their Cyrillic to
 * print right, and texts read back from it (the enterprise name, the names
 * of operations and taxes) come in 866 as well. Two exceptions:
 * ZELM_printTextBuffer converts its buffer from Windows-1251 to 866 before
 * sending it (the Cyrillic letters, Ё, ё, №, ¤ and §; every other byte
 * goes as it is), and the driver's own texts, from ZELM_getErrorString and
 * ZELM_getAPIVersion, are in Windows-1251.
 *
 * Money and quantities are doubles, in roubles and in units (pieces,
 * kilograms), and travel as the doubles given, neither scaled nor rounded
 * by the driver. The register rounds: each goods line to whole kopecks,
 * and a receipt-wide percent likewise (ZELM_inputChequeBody,
 * ZELM_closeCheque); ZELM_getResult gives the total it rounded to.
 *
 * For support, a trace of the line can be asked for: when the environment
 * variable ZELM_TRACE names a file as ZELM_connect (or ZELM_connectDevice)
 * opens the port, every frame written and every answer read until the port
 * closes is appended to that file (the README describes its format). The
 * trace is exact, so that it can be replayed: it holds the administrator's
 * and the cashiers' passwords as they were sent. Send a copy made by
 * `zelm trace redact`, never the file itself. The driver creates the file
 * readable by its owner only (on Windows, as its folder's permissions
 * give), and refuses a path that is a symbolic link, not a regular file
 * (a folder, a FIFO, a device), another user's file (not checked on
 * Windows) or a file with other hard links; it says so once on standard
 * error and traces nothing. The file is not inherited by the programs the
 * caller starts. Past ZELM_TRACE_MAX_BYTES (64 MiB unless set) the file
 * is renamed to <file>.1 and a new one begun. Writing the trace never waits,
 * and a trace that cannot be opened or written (a full disk loses lines)
 * never changes a result.
 *
 * Calls are serialised inside the library: a second thread that calls in
 * while another call runs waits for it to finish.
 *
 * On Linux the open port belongs to the process that connected. The child
 * of a fork() has no port: its calls that use the line give 201, as when
 * not connected (those that need none, such as ZELM_getErrorString, work
 * as ever), ZELM_disconnect gives 201 and leaves the parent's port alone,
 * and ZELM_connect opens a port of the child's own (the parent's device
 * stays the parent's: 201). The child lets go of its copy of the line's
 * descriptor in fork() itself, so that once the parent disconnects, it or
 * another program can connect again while the child lives; the line is
 * not open in programs started by exec either. A fork() made while another
 * thread is in a call waits for that call to end. A child made without
 * fork() (vfork, posix_spawn, system) goes straight to exec and holds
 * nothing.
 *
 * Most functions end by polling the register (command 0x3F) until it has
 * finished what it was asked to do, and return that wait's status: 0 once
 * the register is idle, 132 when its printer stays not ready, 133 without
 * paper, 250 when it stops answering. The wait lasts at most 10 minutes
 * (longer than the longest document a register prints); a register still
 * busy then gives 163 ("ФР занят выполнением команды").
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

/* The status codes by name: a function returns one of these, or a code of
 * the register's own that has no name here (ZELM_getErrorString gives it
 * the message of ZELM_STATUS_UNKNOWN_ERROR). */
enum {
    ZELM_STATUS_OK = 0,                              /* success */
    ZELM_STATUS_SHORT_ANSWER = 126,                  /* the answer stayed shorter than 3 bytes */
    ZELM_STATUS_ANSWER_CRC_ERROR = 127,              /* the answer was damaged and not repaired */
    ZELM_STATUS_REQUEST_CRC_ERROR = 128,             /* the register received a damaged request */
    ZELM_STATUS_SHIFT_CLOSE_NEEDED = 129,            /* the shift must be closed first */
    ZELM_STATUS_PAYMENT_MISMATCH = 131,              /* the payments fall short of the total or exceed it */
    ZELM_STATUS_PRINTER_NOT_READY = 132,             /* the printer is not ready */
    ZELM_STATUS_NO_PAPER = 133,                      /* the printer is out of paper */
    ZELM_STATUS_REGISTER_OFF = 134,                  /* the register is not switched on */
    ZELM_STATUS_WRONG_PASSWORD = 135,                /* a wrong password */
    ZELM_STATUS_WRONG_DATE_TIME = 136,               /* a wrong date or time */
    ZELM_STATUS_INVALID_CHARACTER = 137,             /* a character the register does not take */
    ZELM_STATUS_FISCAL_MEMORY_WRITE_ERROR = 139,     /* writing the fiscal memory failed */
    ZELM_STATUS_FISCAL_MEMORY_FULL = 140,            /* the fiscal memory is full */
    ZELM_STATUS_MAIN_STORE_CRC_ERROR = 141,          /* a CRC error in the main store */
    ZELM_STATUS_EEPROM_CRC_ERROR = 142,              /* a CRC error in the EEPROM */
    ZELM_STATUS_PROGRAM_DATA_MISMATCH = 143,         /* program memory and the computer's data disagree */
    ZELM_STATUS_BLOCKED_BY_INSPECTOR_PASSWORD = 145, /* blocked: a wrong tax inspector's password */
    ZELM_STATUS_BLOCKED_BY_RECEIPT_FORMAT = 146,     /* blocked: a wrong receipt format */
    ZELM_STATUS_FIVE_REGISTRATIONS_DONE = 147,       /* all 5 registrations are used */
    ZELM_STATUS_FORBIDDEN_COMMAND = 148,             /* the command is not allowed now */
    ZELM_STATUS_EEPROM_WRITE_ERROR = 150,            /* writing the EEPROM failed */
    ZELM_STATUS_TIMER_ERROR = 151,                   /* a fault of the timer */
    ZELM_STATUS_SPI_FAULT = 152,                     /* the link between controller and flash is faulty */
    ZELM_STATUS_JOURNAL_TIMEOUT = 153,               /* the control journal did not answer in time */
    ZELM_STATUS_MONEY_REGISTER_OVERFLOW = 157,       /* a money register overflowed */
    ZELM_STATUS_NOT_ENOUGH_CASH = 158,               /* not enough cash in the drawer */
    ZELM_STATUS_BLOCKED_BY_FORBIDDEN_ACTIONS = 160,  /* blocked after forbidden actions */
    ZELM_STATUS_ADDRESS_ERROR = 161,                 /* a wrong address in the command's parameters */
    ZELM_STATUS_FISCAL_MEMORY_READ_ERROR = 162,      /* reading the fiscal memory failed */
    ZELM_STATUS_REGISTER_BUSY = 163,                 /* the register is still busy with a command */
    ZELM_STATUS_NOT_FISCAL = 164,                    /* the register is not in fiscal mode */
    ZELM_STATUS_REREGISTRATION_NEEDED = 165,         /* the register must be registered again */
    ZELM_STATUS_JOURNAL_ERROR = 166,                 /* a fault of the control journal */
    ZELM_STATUS_JOURNAL_ACTIVATED = 167,             /* the control journal is activated already */
    ZELM_STATUS_JOURNAL_SHIFT_MISMATCH = 168,        /* register and journal disagree on the shift number */
    ZELM_STATUS_FLASH_ERROR = 169,                   /* a fault of the flash memory */
    ZELM_STATUS_BLOCKED_BY_TIMER_FAILURE = 170,      /* blocked: the timer failed */
    ZELM_STATUS_CONTROLLER_EEPROM_ERROR = 171,       /* a fault of the controller's EEPROM */
    ZELM_STATUS_BATTERY_REPLACE = 172,               /* the battery must be replaced */
    ZELM_STATUS_NOT_CONNECTED = 201,                 /* no port open, or the device could not be opened */
    ZELM_STATUS_NO_SERIAL_NUMBER = 203,              /* no serial number was ever written */
    ZELM_STATUS_RECEIPT_NOT_OPEN = 204,              /* no receipt is open */
    ZELM_STATUS_BUFFER_TOO_SMALL = 237,              /* the caller's buffer is too small */
    ZELM_STATUS_WRONG_RECEIPT_NUMBER = 238,          /* no document of that number */
    ZELM_STATUS_NO_SUCH_TAX = 239,                   /* the tax table has no such entry */
    ZELM_STATUS_DATE_CHANGE_TOO_LARGE = 240,         /* the date would move by more than one day */
    ZELM_STATUS_NO_SUCH_OPERATION = 241,             /* the operation table has no such entry */
    ZELM_STATUS_NO_DATA = 242,                       /* nothing to read: no sound record */
    ZELM_STATUS_BAD_PARAMETER = 243,                 /* an argument out of range, or a null pointer */
    ZELM_STATUS_BAD_TEXT_LENGTH = 244,               /* a text of a length not allowed */
    ZELM_STATUS_MISSING_TEXT = 245,                  /* a required text is missing or empty */
    ZELM_STATUS_UNKNOWN_COMMAND = 249,               /* the register does not know the command */
    ZELM_STATUS_LINK_DEAD = 250,                     /* the line failed or the register did not answer */
    ZELM_STATUS_BAD_PORT_NUMBER = 252,               /* port number 0 */
    ZELM_STATUS_ALREADY_CONNECTED = 253,             /* a port is open already */
    ZELM_STATUS_UNKNOWN_ERROR = 254,                 /* the message of every code without its own */
    ZELM_STATUS_EXTRA_BYTE = 255                     /* the register received a byte too many */
};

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

/* The enterprise name printed on every document: four lines of at most 30
 * characters, each NUL-terminated, in the register's code page 866. */
typedef struct FactoryName {
    char fName1[31];
    char fName2[31];
    char fName3[31];
    char fName4[31];
} FactoryName;

/* The two ways of logging a cashier in (ZELM_login's mode). */
enum { modeLogin = 0, modeLoginNULL = 1 };

/* The shift report's modes (ZELM_blanking's mode). */
enum { modeBlank = 0, modeView = 1, modeBlankBrief = 2, modeViewBrief = 3, modeBlankNULL = 4 };

/* Kinds of money movement an operation stands for (operType). Operation
 * number 0 is the cash put into the drawer, and only it has type operPut.
 * A goods line names an operation by its number; the type written for that
 * number in the register's operation table is what makes the line a sale
 * (operSale), a purchase, a payment or a service. */
enum { operPut = 0, operService = 1, operSale = 2, operPurchase = 3, operPayment = 4 };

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
ZELM_API StatusCode ZELM_CALL ZELM_getErrorString(char *buffer, unsigned int *bufferLen, unsigned char errorCode);

// ZELM_connect: opens the serial port with the given number.
//   portNum - 1 to 255. On Linux port n is the device named by the
//             environment variable ZELM_COM<n> when that is set and not
//             empty, else /dev/ttyS<n-1>. On Windows it is COM<n>.
// The line is set to 115200 baud, 8 data bits, no parity, 1 stop bit, no
// flow control, DTR raised and RTS dropped, and is held exclusively until
// it is closed; closing (disconnecting, or the program's end) gives the
// device back the settings it had before. Nothing is sent: success means
// the port is open, not that a register answers.
// A line that dies while open (a USB adapter unplugged) stays open in the
// driver: calls on it give 250, even once the adapter is back, and
// ZELM_connect gives 253 until the port is closed. To reach the register
// again, disconnect (which closes a dead port too), then connect; an
// adapter plugged back in may come back as another device (a
// /dev/serial/by-id/ name stays the same).
// Returns 0; 252 for port 0 (tested first); 253 when a port is already
// open (it stays open), dead or not; 201 when the device cannot be opened,
// is not a terminal, is the caller's own controlling terminal (/dev/tty,
// or its /dev/pts/N by any name) or the master side of a pseudo-terminal
// (/dev/ptmx), is held by another program, or refuses the line's settings.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_connect(unsigned char portNum);

// ZELM_disconnect: closes the open port, a dead one too (250 from the
// calls before): nothing is sent, and the port can be opened again.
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
//   prn   - the printer state: 0 ready; 8 not ready (the wait that ends
//           most functions gives 132 while the printer stays so); any
//           other value is the printer's own fault code, passed on
//   flags - the register's 16-bit status word, bit by bit:
//             0x0001  a shift is open: the receipt number within the
//                     shift is not 0 (the shift query reads it)
//             0x0002  a document is open: the document status word is
//                     not 0 (the receipt functions below read it)
//             0x0004  the register is fiscal: its first registration
//                     record is sound (the fiscal-mode query reads it)
//             0x0008  the control journal is active: its activation is
//                     recorded in the fiscal memory (read with the
//                     registration data)
//           the other bits are 0; a register fresh from the factory
//           reports 0. Test the bits needed, not the whole word.
// All three are set to 0 first, and stay 0 on any error. It does not
// wait for the register: it is the poll itself.
// Returns 0; 201 when not connected; 243 when a pointer is null; the
// exchange's status (250, 126, 127) or the register's own.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_isAlive(unsigned char *cmd, unsigned char *prn, unsigned int *flags);

// ZELM_getPrnStatus: the printer's state, asked for afresh. Passes a run
// of printer status requests through the print-buffer command 0x21 (17
// frames, their answers not looked at), then polls the register as
// ZELM_isAlive does.
//   cmd, prn, flags - as for the status poll (the printer state and the
//                     flags' bits are described there); not cleared when
//                     the port is closed
// A dead line (250: the port failed or the register did not answer)
// during the run ends it at once; a status byte of 250 that the register
// itself sends in an answer is not a dead line and does not.
// Returns the status poll's result; 201 when not connected; 243 for a
// null pointer.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_getPrnStatus(unsigned char *cmd, unsigned char *prn, unsigned int *flags);

// ZELM_requestLastAnswer: the register's last answer once more (command
// 0x05), without its CRC.
//   count - out: the answer's length without its CRC; left as it was when
//           not connected, when the line is dead (250: the port failed or
//           the register did not answer), or when the answer was too
//           short. A repeated answer whose own status byte is 250 sets it
//           like any other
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
// The status poll's flag 0x0001 (ZELM_isAlive) tells the same.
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

// ZELM_login: logs a cashier in, optionally setting the register's clock.
// Sends the administrator-password check (command 0xAF), waits, then the
// cashier frame (0xE0 for modeLogin, 0xAE for any other mode).
//   admpassword - the administrator password, 1 to 4 characters
//   password    - the cashier's password, 1 to 4 characters
//   name        - the cashier's name, 1 to 10 characters
//   kode        - the cashier's code
//   changeDate  - 1: also set the clock from datetime; 0: leave it
//   datetime    - "DDMMYYhhmm", exactly 10 characters when changeDate is 1
//                 (each pair read as a decimal number)
//   mode        - modeLogin or modeLoginNULL
// Texts go as they stand, space-padded; nothing is sent when a check
// fails. When the register refuses the administrator password the cashier
// frame is not sent.
// Returns 0 (or the wait's status); 201 when not connected (tested
// first); 245 for an empty text (datetime only with changeDate 1); 244
// for a text too long or a datetime not 10 characters; the register's
// status for either frame (135: wrong password).
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_login(const char *admpassword, const char *password, const char *name,
                                         unsigned char kode, unsigned char changeDate, const char *datetime,
                                         unsigned char mode);

// ZELM_changeKass: replaces the working cashier (command 0xA3), after the
// administrator-password check.
//   CKadmPass  - the administrator password, 1 to 4 characters
//   CKkassPass - the new cashier's password, 1 to 4 characters
//   CKkassName - the new cashier's name, 1 to 10 characters
//   CKkode     - the new cashier's code
// Returns 0 (or the wait's status); 201 when not connected (tested
// first); 245 for an empty text; 244 for a text too long; the register's
// status for either frame.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_changeKass(const char *CKadmPass, const char *CKkassPass, const char *CKkassName,
                                              unsigned char CKkode);

// ZELM_setAvtPassword: sets the authorization password (command 0x61),
// which the enterprise name is written with.
//   password - 1 to 4 characters
// Returns 0 (or the wait's status); 201 when not connected (tested
// first); 245 when empty; 244 when longer than 4; the register's status.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_setAvtPassword(const char *password);

// ZELM_changeAdmPassword: replaces the administrator password (command
// 0xAF in its change form).
//   oldPassword - the password in force
//   newPassword - the new password
// Only the first 4 characters of each count; a longer password is cut,
// not refused.
// Returns 0 (or the wait's status); 245 for an empty password (tested
// before the connection); 201 when not connected; 135 when the register
// does not accept the old password.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_changeAdmPassword(const char *oldPassword, const char *newPassword);

// ZELM_setOperation: writes an entry of the operation table (command
// 0x6F), after the administrator-password check.
//   SOpass   - the administrator password, 1 to 4 characters
//   opNumber - 0 to 40; number 0 is the cash put into the drawer
//   operType - operPut for number 0 and only for it, else operService,
//              operSale, operPurchase or operPayment. Goods lines name an
//              entry by its number, and its type is what makes such a line
//              a sale, a purchase, a payment or a service.
//   operName - 1 to 19 characters, in code page 866
// Returns 0 (or the wait's status); 201 when not connected (tested
// first); 243 for a number or type out of range or not pairing; 245 for
// an empty text; 244 for a text too long; the register's status.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_setOperation(const char *SOpass, unsigned char opNumber, unsigned char operType,
                                                const char *operName);

// ZELM_getOperation: reads an entry of the operation table from the
// register's memory.
//   opNumber - 0 to 40
//   operType - out: the type; 0xFF when there is none
//   operName - out, at least 20 bytes: the 19-character name with its
//              trailing spaces (code page 866, as stored), and a NUL;
//              empty when there is none
// Returns 0 (or the wait's status); 241 when the entry was never written
// (its CRC fails); 201 when not connected; 243 for a number above 40.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_getOperation(unsigned char opNumber, unsigned char *operType, char *operName);

// ZELM_setTax: writes an entry of the tax table (command 0x67), after the
// administrator-password check.
//   password   - the administrator password, 1 to 4 characters
//   taxNumber  - 1 to 8
//   taxPercent - the rate, 0 to 254
//   taxname    - 1 to 18 characters
// The arguments are tested before the connection.
// Returns 0 (or the wait's status); 245 for an empty text; 244 for a text
// too long; 243 for a number out of range or the rate 255; 201 when not
// connected; the register's status.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_setTax(const char *password, unsigned char taxNumber, unsigned char taxPercent,
                                          const char *taxname);

// ZELM_getTax: reads an entry of the tax table from the register's memory.
//   taxNumber  - 1 to 8
//   taxPercent - out: the rate; 0 when there is none
//   taxname    - out, at least 19 bytes: the 18-character name with its
//                trailing spaces (code page 866, as stored), and a NUL;
//                empty when there is none
// Returns 0 (or the wait's status); 239 when the entry was never written;
// 243 for a number out of range (outputs untouched, tested before the
// connection); 201 when not connected.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_getTax(unsigned char taxNumber, unsigned char *taxPercent, char *taxname);

// ZELM_setFactoryName: writes the enterprise name (command 0x63), after
// the administrator-password check.
//   password - the administrator password, 1 to 4 characters
//   avtPass  - the authorization password, 1 to 4 characters
//   name     - four lines of at most 30 characters; empty lines are fine
// The arguments are tested before the connection.
// Returns 0 (or the wait's status); 245 for an empty password; 244 for a
// password or line too long; 201 when not connected; the register's
// status (135: a wrong password).
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_setFactoryName(const char *password, const char *avtPass, FactoryName name);

// ZELM_getFactoryName: reads the enterprise name from the register's
// memory.
//   name - out: four lines of 30 bytes as stored (code page 866), each
//          NUL-terminated; empty on error
// Returns 0 (or the wait's status); 201 when not connected; the read's
// status.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_getFactoryName(FactoryName *name);

// ZELM_getRegData: the current registration and journal activation from
// the fiscal memory (the last sound records).
//   RegNumLastBlank  - out: the registration's last blank number
//   RegDate          - out: the registration date (hour, minute untouched)
//   RegNo, INN       - out, at least 13 bytes each: registration and
//                      taxpayer numbers, 12 characters and a NUL
//   cntEklzActiv     - out: journal activations in this registration, 0-20
//   EklzNum          - out, at least 11 bytes: the journal's number
//   EklzNumLastBlank - out: the activation's last blank number
//   EklzDate         - out: the activation date (hour, minute untouched)
// Outputs are cleared first; having no activation is not an error.
// Returns 0 (or the wait's status); 242 when no registration record is
// sound (the register is not fiscal); 201 when not connected; the status
// of a failing read.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_getRegData(unsigned int *RegNumLastBlank, DateTimeRecord *RegDate, char *RegNo,
                                              char *INN, unsigned char *cntEklzActiv, char *EklzNum,
                                              unsigned int *EklzNumLastBlank, DateTimeRecord *EklzDate);

// ZELM_getLastINN: the taxpayer number of the current registration.
//   INN - out, at least 13 bytes: 12 characters and a NUL; untouched when
//         there is no registration
// Returns 0; 242 when no registration record is sound; 201 when not
// connected; the status of a failing read.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_getLastINN(char *INN);

// ZELM_isFisk: whether the register is in fiscal mode, i.e. its first
// registration record is sound.
//   flag - out: 1 fiscal, 0 not; untouched when not connected
// The status poll's flag 0x0004 (ZELM_isAlive) tells the same.
// Returns 0 (or the wait's status); 201 when not connected; the read's
// status.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_isFisk(unsigned char *flag);

// ZELM_printChequeHeader: opens a receipt and prints its header: the
// header frame (0x6B, or 0x74 for driver 1), then 0x57, 0x46, 0x44 and the
// section frame 0x49, waiting for the register after each.
//   driver       - the kind of receipt: 0 or 1
//   password     - the cashier's password, 1 to 4 characters
//   section      - the section's name, 1 to 20 characters
//   kode         - the section's code
//   withTovCheck - non-zero for the tov-check variant
// A frame the register refuses ends the call; frames already sent stay
// accepted.
// Returns the last wait's status (0 when the register is ready); 201 when
// not connected (tested first); 245 for an empty text; 244 for a text too
// long; 243 for a driver other than 0 and 1; the register's status (135: a
// wrong cashier password, 148: a receipt already open or no cashier).
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_printChequeHeader(unsigned char driver, const char *password, const char *section,
                                                     unsigned char kode, unsigned char withTovCheck);

// ZELM_inputChequeBody: registers one goods line in the open receipt: the
// line (0x53, or 0x73 for a return), then 0x96, 0x8B, 0x91 and, with a
// markup or discount, 0x25, waiting after each.
//   chequetype - 1 for a return line, any other value for a sale
//   opnum      - the operation's number, 0 to 40: an entry of the
//                register's operation table (ZELM_setOperation), whose
//                type says what the line is: operSale a sale, and so on.
//                No number is a sale by itself: on a real register the
//                sales are the entries written with type operSale when it
//                was set up, and 0 is never one (it is operPut). Read the
//                table with ZELM_getOperation (numbers 1 to 40) and use a
//                number of type operSale, or write one. The register
//                refuses (161) a line whose entry was never written. The
//                emulated register starts with 0 written as operPut and 1
//                as operSale (none when started as new).
//   markup     - percent, -100 (discount) to 127 (markup); 0 for none
//   waresname  - 1 to 30 characters
//   warescode  - 0 to 10 characters
//   waresartic - 0 to 20 characters
//   cost       - the price, 0 to 99999999.99
//   unitnumber - the quantity, 0 to 99999.999; a fraction is flagged
// Money and quantities travel as the doubles given. The register rounds
// each line to whole kopecks: price x quantity, raised or lowered by the
// line's percent, half a kopeck away from zero (1.005 x 1 gives 1.01;
// 10.00 with 33 % off gives 6.70). A receipt-wide percent, given when the
// receipt is closed, rounds the total likewise.
// The arguments are tested before the connection.
// Returns the last wait's status; 245 for an empty name; 244 for a text
// too long; 243 for a number out of range (or not a number); 201 when not
// connected; the register's status (148: no receipt open).
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_inputChequeBody(unsigned char chequetype, unsigned char opnum, int markup,
                                                   const char *waresname, const char *warescode, const char *waresartic,
                                                   double cost, double unitnumber);

// ZELM_repeatWare: sells the last goods line once more (command 0x2A).
// Returns 0 (or the wait's status); 201 when not connected; the register's
// status.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_repeatWare(void);

// ZELM_getResult: the running subtotal of the open receipt (command 0xA8).
//   subtotal - out: the subtotal as the register gives it; 0.0 on error
// Returns 0 (or the wait's status); 204 when no receipt is open; 201 when
// not connected; 243 for a null pointer; the register's status.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_getResult(double *subtotal);

// ZELM_closeCheque: takes the payments and closes the open receipt: 0x24
// (receipt-wide percent, when not 0), 0x47 (taxes, when not 0), 0x4E
// (document number, when given), the payments 0x8E, then 0xE1 and 0x88,
// waiting after each.
//   discontPercent - percent over the whole receipt, -100 to 127; 0: none.
//                    The register raises or lowers the total by it and
//                    rounds the result to whole kopecks, half a kopeck away
//                    from zero, as it rounds each goods line.
//   taxNum         - taxes to apply: bit 0 tax 1 ... bit 7 tax 8; 0: none
//   billnumber     - the document of a cashless or credit payment: given
//                    exactly when summCashless or summCredit is not 0;
//                    only its first 20 characters are sent
//   summCash, summCashless, summCredit, summContainer - the payments,
//                    0 to 99999999.99 each
// Returns the last wait's status; 201 when not connected (tested first);
// 243 for an amount or percent out of range, or a billnumber missing or
// not wanted; the register's status (131: the payments do not cover the
// total).
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_closeCheque(int discontPercent, unsigned char taxNum, const char *billnumber,
                                               double summCash, double summCashless, double summCredit,
                                               double summContainer);

// ZELM_cancellation: annuls the current document (command 0x41).
// Returns 0 (or the wait's status); 201 when not connected; the register's
// status.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_cancellation(void);

// ZELM_getDocStatus: the register's document status word.
//   status - out: the word, read from the register's memory (2 bytes at
//            0x100C); 0 on error. A value, not a set of bits:
//              0  no document open: none was, or the last one was closed
//                 or annulled
//              1  a receipt is open: from its opening, through its header
//                 and its goods lines
//              2  a receipt is closing: a receipt-wide percent, the taxes,
//                 the bill number or the payment has been taken, and no
//                 goods line can be added; it is 0 again once the paid
//                 receipt is closed
//            The status poll's flag 0x0002 (ZELM_isAlive) is set exactly
//            while this word is not 0.
// Returns 0 (or the wait's status); 201 when not connected; 243 for a null
// pointer; the read's status.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_getDocStatus(unsigned int *status);

// ZELM_printText: prints one line of free text (command 0x20), as given:
// no code-page conversion: the register prints the bytes in its code page
// 866.
//   text - at most 250 bytes; an empty text prints an empty line
// Returns 0 (or the wait's status); 244 for a text longer than 250 bytes
// (tested first); 201 when not connected; the register's status.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_printText(const char *text);

// ZELM_printTextBuffer: sends bytes straight to the printer (command 0x21)
// after converting the buffer's text to the register's code page.
//   textbuf      - a NUL-terminated text of at most 250 bytes; converted
//                  in place (Windows-1251 to code page 866), and the caller
//                  keeps the converted bytes
//   textbufcount - how many bytes to send from textbuf's start, 0 to 250;
//                  beyond the text, its NUL and the bytes after it are
//                  sent unconverted
// The printer prints a line when its line feed (0x0A, "\n") comes: bytes
// sent without one print nothing yet, and wait in the printer for the
// next. End the text with "\n", and count it in textbufcount.
// It does not wait for the register.
// Returns the exchange's status; 244 for a text longer than 250 bytes;
// 243 for a count above 250; 201 when not connected.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_printTextBuffer(char *textbuf, unsigned char textbufcount);

// ZELM_cutCheque: cuts the receipt tape (command 0x58).
//   cutMode - 1 for a full cut (fullCut), any other value a partial one
// It does not wait for the register.
// Returns the exchange's status; 201 when not connected.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_cutCheque(unsigned char cutMode);

// ZELM_printBarCode: prints a barcode (command 0x7C).
//   type   - 0 UPC-A, 1 UPC-E, 2 JAN13, 3 JAN8, 4 CODE 39, 5 ITF,
//            6 CODABAR (NW-7), 7 CODE 128
//   scale  - 2 to 4
//   height - 1 to 255
//   pos    - 0 to 5
//   font   - 0 Font A, 1 Font B
//   align  - the readable text: 0 none, 1 above, 2 below, 3 both
//   cnt    - how many bytes of data, 1 to 34
//   data   - the code's bytes, sent as they are
// Returns 0 (or the wait's status); 201 when not connected (tested
// first); 243 for a value out of range; the register's status.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_printBarCode(unsigned char type, unsigned char scale, unsigned char height,
                                                unsigned char pos, unsigned char font, unsigned char align,
                                                unsigned char cnt, const unsigned char *data);

// ZELM_blanking: the shift report, after the administrator-password check.
//   admpassword - the administrator password; only its first 4 characters
//                 count
//   mode        - modeBlank (closing report, the shift closes), modeView
//                 (readings, the shift stays open), modeBlankBrief,
//                 modeViewBrief, modeBlankNULL
// The mode is tested after the administrator frame was accepted.
// Returns 0 (or the wait's status); 201 when not connected; 245 for an
// empty password; 243 for a mode outside 0 to 4; the register's status.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_blanking(const char *admpassword, signed char mode);

// ZELM_actirovanie: writes off a printed document by its number (command
// 0x30).
//   check - the document's number, 1 to 60000
// Returns 0 (or the wait's status); 238 for a number out of range (tested
// before the connection) or a document the register never printed; 201
// when not connected; the register's status.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_actirovanie(unsigned int check);

// ZELM_eRepNumSmen: the journal's report over a range of shift numbers.
//   type      - 0 full, 1 brief
//   numStart  - first shift, 1 to 3007
//   numFinish - last shift, 1 to 3007 (not compared with the first)
// Returns 0 (or the wait's status); 243 for a value out of range (tested
// before the connection); 201 when not connected; the register's status.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_eRepNumSmen(unsigned char type, unsigned int numStart, unsigned int numFinish);

// ZELM_eRepDateSmen: the journal's report over a range of dates.
//   type       - 0 full, 1 brief
//   dateStart  - first day: day 1-31, month 1-12, year 0-99; hour and
//                minute are not used
//   dateFinish - last day, likewise (not compared with the first)
// Returns 0 (or the wait's status); 243 for a value out of range (tested
// before the connection); 201 when not connected; the register's status.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_eRepDateSmen(unsigned char type, DateTimeRecord dateStart,
                                                DateTimeRecord dateFinish);

// ZELM_eRepResultSmen: the journal's totals of one shift.
//   num - the shift, 1 to 3007
// Returns 0 (or the wait's status); 243 for a number out of range; 201
// when not connected; the register's status.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_eRepResultSmen(unsigned int num);

// ZELM_eRepResultAct: the totals of the journal's activation.
// Returns 0 (or the wait's status); 201 when not connected; the register's
// status.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_eRepResultAct(void);

// ZELM_eRepDocKPK: one document from the journal, by its number there.
//   doc - 0 to 99999999
// Returns 0 (or the wait's status); 243 for a number out of range,
// negative ones included (tested before the connection); 201 when not
// connected; the register's status.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_eRepDocKPK(int doc);

// ZELM_eRepTape: the journal's control tape of one shift.
//   num - the shift, 1 to 3007
// Returns 0 (or the wait's status); 243 for a number out of range; 201
// when not connected; the register's status.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_eRepTape(unsigned int num);

/* ========================================================================
 * EXTENSION OF THIS DRIVER - NOT ONE OF ITS ORIGINAL FUNCTIONS
 *
 * What follows is this driver's own addition to the 48 functions above.
 * It is exported beside them under its plain name, from libzelm.so and
 * ZELM.DLL alike, and the test console has no page for it. A program that
 * must also run with a driver that lacks it looks it up at run time
 * (dlsym, GetProcAddress) rather than linking to it.
 * ======================================================================== */

// ZELM_connectDevice: opens the serial device at the given path, as
// ZELM_connect opens the device of a port number.
//   device - the device's path, used as given: on Linux for instance
//            /dev/serial/by-id/usb-<adapter>-if00-port0, a name that stays
//            with the adapter, or /dev/ttyUSB0; on Windows \\.\COM3.
//            No environment variable is read.
// The line is set up and held as by ZELM_connect: 115200 baud 8N1, no flow
// control, DTR raised and RTS dropped, exclusively until ZELM_disconnect,
// which gives the device back its settings from before.
// Nothing is sent. A trace asked for with ZELM_TRACE names the port "-" on
// its open line.
// Returns 0; 245 for a null or empty path (tested first); 253 when a port
// is already open (it stays open); 201 when the device cannot be opened, is
// not a terminal, is the caller's own controlling terminal or the master
// side of a pseudo-terminal (as for ZELM_connect), is held by another
// program, or refuses the line's settings.
//------------------------------------------------------------------------
ZELM_API StatusCode ZELM_CALL ZELM_connectDevice(const char *device);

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
// reports a damaged request (a 128 with a correct CRC) or answers with 1
// or 2 bytes. An answer with a wrong CRC is asked for again with command
// 0x05 (up to 20 repeat requests in all), never by sending the request
// again, which the register may have carried out; a reply of 148 (the
// register will not repeat) ends the call with 127. A reply of 128 means
// the repeat request itself arrived damaged, and is asked for again; but
// when the damaged answer was shaped like a 128 (3 bytes, status byte 128)
// and the register replies 128 to two repeat requests in a row, its last
// answer was that 128: it never carried the request out, and the request
// is sent again, within the same 20. At most 40 frames go out in all.
// The symbol is exported with C++ linkage, decorated with its argument
// types.
// Returns the status byte of the answer; 250 when no port is open, a
// write fails or nothing arrives within 4 s; 126 when the answer stayed
// shorter than 3 bytes; 127 when no answer with a correct CRC was had
// (answer then holds 7F A0 FE); 243 for a null pointer or a length
// outside 3 to 255.
//------------------------------------------------------------------------
ZELM_API unsigned char ZELM_CALL ZELM_doCommand(unsigned char *request, unsigned int requestLen, unsigned char *answer,
                                                unsigned int *answerLen);
#endif

#endif /* ZELMEGH_H */
