# Reads an iCalendar file with Debian's python3-icalendar and prints its events as JSON, one object
# per VEVENT: uid, start and end in UTC (ISO 8601), stamp, summary, description.
import json
import sys

import icalendar

with open(sys.argv[1], "rb") as file:
    calendar = icalendar.Calendar.from_ical(file.read())
events = []
for event in calendar.walk("VEVENT"):
    events.append({
        "uid": str(event["UID"]),
        "start": event.decoded("DTSTART").isoformat(),
        "end": event.decoded("DTEND").isoformat(),
        "stamp": event.decoded("DTSTAMP").isoformat(),
        "summary": str(event["SUMMARY"]),
        "description": str(event.get("DESCRIPTION", "")),
    })
json.dump({"version": str(calendar["VERSION"]), "events": events}, sys.stdout)
