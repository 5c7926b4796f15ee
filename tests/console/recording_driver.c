/* SPDX-License-Identifier: MIT */
/* A driver library that keeps the arguments of its last call as a text and
 * answers with fixed, recognisable outputs, for checking what a page hands
 * to its function and how it shows what comes back. It has the functions
 * of pages 24 to 47 and the message lookup; recording_lastCall() gives the
 * text of the last call, recording_setStatus() the status every function
 * returns from then on, recording_setMessage() the message of every code. */
#include <ZELMEGH.H>

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#define RECORDING_API __attribute__((visibility("default")))

static char lastCall[1024];
static StatusCode status;

static StatusCode record(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(lastCall, sizeof lastCall, format, arguments);
    va_end(arguments);
    return status;
}

/* The message every code gets when set; "Код <code>" otherwise. */
static char message[256];

RECORDING_API void recording_setMessage(const char *text) { strncpy(message, text, sizeof message - 1); }

RECORDING_API const char *recording_lastCall(void) { return lastCall; }
RECORDING_API void recording_setStatus(StatusCode code) {
    status = code;
    lastCall[0] = 0;
}

/* Copies at most `size` bytes: a field the driver fills to its end. */
static void put(char *buffer, size_t size, const char *text) { strncpy(buffer, text, size); }

StatusCode ZELM_getErrorString(char *buffer, unsigned int *bufferLen, unsigned char errorCode) {
    char text[sizeof message];
    int length = message[0] ? snprintf(text, sizeof text, "%s", message)
                            : snprintf(text, sizeof text, "\xCA\xEE\xE4 %u", (unsigned)errorCode);
    if ((unsigned)length >= *bufferLen) return 237;
    memcpy(buffer, text, (size_t)length + 1);
    *bufferLen = (unsigned)length + 1;
    return 0;
}

StatusCode ZELM_getPrnStatus(unsigned char *cmd, unsigned char *prn, unsigned int *flags) {
    *cmd = 0x81;
    *prn = 8;
    *flags = 0x80000001u;
    return record("getPrnStatus()");
}

StatusCode ZELM_getLastINN(char *INN) {
    put(INN, 13, "770123456789");
    return record("getLastINN()");
}

StatusCode ZELM_getRegData(unsigned int *RegNumLastBlank, DateTimeRecord *RegDate, char *RegNo, char *INN,
                           unsigned char *cntEklzActiv, char *EklzNum, unsigned int *EklzNumLastBlank,
                           DateTimeRecord *EklzDate) {
    *RegNumLastBlank = 0xFFFFFFFEu;
    RegDate->day = 31;
    RegDate->month = 12;
    RegDate->year = -1;
    put(RegNo, 13, "000000678901");
    put(INN, 13, "\xC8\xCD\xCD 1"); /* "ИНН 1" */
    *cntEklzActiv = 200;
    put(EklzNum, 11, "1234567890");
    *EklzNumLastBlank = 7;
    EklzDate->day = 1;
    EklzDate->month = 2;
    EklzDate->year = 3;
    return record("getRegData()");
}

StatusCode ZELM_getDateTime(DateTimeRecord *dateTime) {
    dateTime->day = 5;
    dateTime->month = 6;
    dateTime->year = 24;
    dateTime->hour = 13;
    dateTime->minute = -1;
    return record("getDateTime()");
}

StatusCode ZELM_setDateTime(const DateTimeRecord *t) {
    return record("setDateTime(%d,%d,%d,%d,%d)", t->day, t->month, t->year, t->hour, t->minute);
}

StatusCode ZELM_setOperation(const char *SOpass, unsigned char opNumber, unsigned char operType, const char *operName) {
    return record("setOperation(\"%s\",%u,%u,\"%s\")", SOpass, opNumber, operType, operName);
}

/* The type is the number asked for, the name says which. */
StatusCode ZELM_getOperation(unsigned char opNumber, unsigned char *operType, char *operName) {
    *operType = opNumber;
    snprintf(operName, 20, "op %u", opNumber);
    return record("getOperation(%u)", opNumber);
}

StatusCode ZELM_setTax(const char *password, unsigned char taxNumber, unsigned char taxPercent, const char *taxname) {
    return record("setTax(\"%s\",%u,%u,\"%s\")", password, taxNumber, taxPercent, taxname);
}

/* The rate is 200 above the number asked for, past a signed byte. */
StatusCode ZELM_getTax(unsigned char taxNumber, unsigned char *taxPercent, char *taxname) {
    *taxPercent = (unsigned char)(taxNumber + 200);
    snprintf(taxname, 19, "tax %u", taxNumber);
    return record("getTax(%u)", taxNumber);
}

StatusCode ZELM_getResult(double *subtotal) {
    *subtotal = 1234.5;
    return record("getResult()");
}

StatusCode ZELM_setFactoryName(const char *password, const char *avtPass, FactoryName name) {
    /* Each field as its 31 bytes, so that a missing zero shows. */
    return record("setFactoryName(\"%s\",\"%s\",\"%.31s\",\"%.31s\",\"%.31s\",\"%.31s\",%d)", password, avtPass,
                  name.fName1, name.fName2, name.fName3, name.fName4,
                  name.fName1[30] == 0 && name.fName2[30] == 0 && name.fName3[30] == 0 && name.fName4[30] == 0);
}

StatusCode ZELM_getFactoryName(FactoryName *name) {
    put(name->fName1, 31, "\xCE\xCE\xCE \"\xD0\xEE\xEC\xE0\xF8\xEA\xE0\""); /* ООО "Ромашка" */
    put(name->fName2, 31, "");
    put(name->fName3, 31, "line 3");
    put(name->fName4, 31, "123456789012345678901234567890"); /* 30 characters and the zero */
    return record("getFactoryName()");
}

StatusCode ZELM_getNumSmen(unsigned int *numSmen) {
    *numSmen = 0xFFFFFFFFu;
    return record("getNumSmen()");
}

StatusCode ZELM_getStartSmenaDate(DateTimeRecord *dateTime) {
    dateTime->day = 1;
    dateTime->month = 2;
    dateTime->year = 3;
    dateTime->hour = 4;
    dateTime->minute = 5;
    return record("getStartSmenaDate()");
}

StatusCode ZELM_getDocStatus(unsigned int *docStatus) {
    *docStatus = 0x80000000u;
    return record("getDocStatus()");
}

StatusCode ZELM_changeKass(const char *CKadmPass, const char *CKkassPass, const char *CKkassName,
                           unsigned char CKkode) {
    return record("changeKass(\"%s\",\"%s\",\"%s\",%u)", CKadmPass, CKkassPass, CKkassName, CKkode);
}

StatusCode ZELM_eRepNumSmen(unsigned char type, unsigned int numStart, unsigned int numFinish) {
    return record("eRepNumSmen(%u,%u,%u)", type, numStart, numFinish);
}

StatusCode ZELM_eRepDateSmen(unsigned char type, DateTimeRecord s, DateTimeRecord f) {
    return record("eRepDateSmen(%u,%d.%d.%d %d:%d,%d.%d.%d %d:%d)", type, s.day, s.month, s.year, s.hour, s.minute,
                  f.day, f.month, f.year, f.hour, f.minute);
}

StatusCode ZELM_eRepResultSmen(unsigned int num) { return record("eRepResultSmen(%u)", num); }
StatusCode ZELM_eRepResultAct(void) { return record("eRepResultAct()"); }
StatusCode ZELM_eRepDocKPK(int doc) { return record("eRepDocKPK(%d)", doc); }
StatusCode ZELM_eRepTape(unsigned int num) { return record("eRepTape(%u)", num); }

StatusCode ZELM_requestLastAnswer(unsigned char *count, unsigned char *data) {
    *count = 5;
    for (int i = 0; i < 5; ++i) data[i] = (unsigned char)i;
    return record("requestLastAnswer()");
}

StatusCode ZELM_printBarCode(unsigned char type, unsigned char scale, unsigned char height, unsigned char pos,
                             unsigned char font, unsigned char align, unsigned char cnt, const unsigned char *data) {
    return record("printBarCode(%u,%u,%u,%u,%u,%u,%u,\"%s\")", type, scale, height, pos, font, align, cnt,
                  (const char *)data);
}
