#pragma once

// The backend's processing status of a meeting.
enum class MeetingStatus { UPLOADING, QUEUED, TRANSCRIBING, SUMMARIZING, DONE, FAILED, EXPIRED };
