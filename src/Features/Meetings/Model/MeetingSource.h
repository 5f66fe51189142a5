#pragma once

// The kind of a recording.
enum class MeetingSource { call, voiceNote, inPerson };
