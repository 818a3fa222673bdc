// ConversationMember: what a conversation asks of a character that takes part in it: say a line's
// section, tell when it is said, stop it, and turn its head. The player and every NPC derive from
// it, so that the conversation's files do not include theirs, which lie above them.
#pragma once

class GazeSystem;
class Object;
class Speech;

class ConversationMember {
public:
    virtual ~ConversationMember() = default;

    // Starts the line's animation and the section's sound; the line's number of sounds.
    virtual int PlayDialog(int line, int section) = 0;
    // True once nothing is said any more; the character then goes back to its idle or listening
    // animation.
    virtual bool HasCurrentDialogFinished() = 0;
    // Stops the speech and takes its subtitle down.
    virtual void StopDialog() = 0;
    virtual GazeSystem& GetGazeSystem() = 0;
    virtual Speech& GetSpeech() = 0;
    // The jaw's channel, whose node stands for the head in conversation shots; -1 none.
    virtual int GetJawChannel() const = 0;

    // The member behind an engine object's game object, null when it is none.
    static ConversationMember* Get(const Object* object);
};
