// Which addresses name one video of the video service.
import { describe, expect, it } from "vitest";
import { youTubeVideoId } from "./youtube-url";

describe("youTubeVideoId", () => {
  it.each([
    ["https://www.youtube.com/watch?v=AbC-123_xyz&t=3", "AbC-123_xyz"],
    ["http://YOUTU.BE//AbC-123_xyz?si=1", "AbC-123_xyz"],
    ["https://youtube.com/shorts/AbC-123_xyz/", "AbC-123_xyz"],
    ["https://m.youtube.com/watch?v=AbC-123_xyz", null],
    ["https://www.youtube.com/watch/?v=AbC-123_xyz", null],
    ["https://www.youtube.com/watch?v=short", null],
    ["ftp://youtu.be/AbC-123_xyz", null],
    ["youtu.be/AbC-123_xyz", null],
    ["", null],
  ])("%s", (url, id) => {
    expect(youTubeVideoId(url)).toBe(id);
  });
});
