#include "game/network/RecordOutbox.h"

void RecordOutbox::Put(const Record& record)
{
    // A record the system has taken nothing of has not started to leave.
    if (leaving && leftOfLeaving == 0)
        leaving.reset();
    waiting = record;
}

int32_t RecordOutbox::Pump(const SendSome& send)
{
    int32_t sent = 0;
    while (true) {
        if (!leaving) {
            if (!waiting)
                return sent;
            leaving = waiting;
            leftOfLeaving = 0;
            waiting.reset();
        }
        const int32_t taken = send(leaving->data() + leftOfLeaving, stateRecordSize - leftOfLeaving);
        if (taken < 0)
            return -1;
        sent += taken;
        leftOfLeaving += taken;
        if (leftOfLeaving < stateRecordSize)
            return sent;  // the system is full for now
        leaving.reset();
    }
}
