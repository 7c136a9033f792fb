// The page's video-id rule over the cases the native loopback server is tested with too.
import { readFileSync } from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { isYouTubeVideoUrl, youTubeVideoId } from "./video-id";

interface VideoIdCases {
  ids: { id: string; valid: boolean }[];
  addresses: { url: string; id: string | null }[];
}

const cases = JSON.parse(
  readFileSync(
    path.join(import.meta.dirname, "../../../tests/fixtures/youtube/video-ids.json"),
    "utf8",
  ),
) as VideoIdCases;

describe("youTubeVideoId", () => {
  it.each(cases.ids)("takes $id as an id: $valid", ({ id, valid }) => {
    const url = `https://www.youtube.com/watch?v=${encodeURIComponent(id)}`;
    expect(youTubeVideoId(url)).toBe(valid ? id : null);
  });

  it.each(cases.addresses)("finds $id in '$url'", ({ url, id }) => {
    expect(youTubeVideoId(url)).toBe(id);
    expect(isYouTubeVideoUrl(url)).toBe(id !== null);
  });

  it("finds nothing without an address", () => {
    expect(youTubeVideoId(null)).toBeNull();
    expect(youTubeVideoId(undefined)).toBeNull();
  });
});
