// The outside sites the import routes recognise, in one place. Tests point the sites that
// are fetched (the microblog-to-JSON service, the podcast service) at a local fake with
// setSourceHosts; the rest are only compared against addresses.

export interface SourceHosts {
  // The question-and-answer site: this domain or any subdomain.
  qaDomain: string;
  // The microblog's host names (each domain bare and with "www.").
  microblogHosts: string[];
  // Captured microblog images are those whose address holds this host followed by "/media".
  microblogMediaHost: string;
  // The microblog-to-JSON service's origin; the post's path follows.
  microblogServiceOrigin: string;
  // The official-account article site: this exact host.
  officialAccountHost: string;
  // The podcast service whose episode pages carry their data inline: domain or subdomain.
  podcastServiceDomain: string;
  // The podcast hosting service (domain or subdomain) and one named podcast site (exact host)
  // whose episodes are found through their feed.
  podcastHostingDomain: string;
  namedPodcastSite: string;
  // Large podcast platforms whose episodes cannot be fetched: each host or any subdomain.
  refusedPodcastPlatforms: string[];
}

const DEFAULT_SOURCE_HOSTS: SourceHosts = {
  qaDomain: "zhihu.com",
  microblogHosts: ["x.com", "www.x.com", "twitter.com", "www.twitter.com"],
  microblogMediaHost: "pbs.twimg.com",
  microblogServiceOrigin: "https://api.fxtwitter.com",
  officialAccountHost: "mp.weixin.qq.com",
  podcastServiceDomain: "xiaoyuzhoufm.com",
  podcastHostingDomain: "fireside.fm",
  namedPodcastSite: "podcast.typlog.com",
  refusedPodcastPlatforms: [
    "podcasts.apple.com",
    "spotify.com",
    "podcasts.google.com",
    "ximalaya.com",
    "lizhi.fm",
  ],
};

let hosts: SourceHosts = { ...DEFAULT_SOURCE_HOSTS };

export function sourceHosts(): Readonly<SourceHosts> {
  return hosts;
}

// For tests only: replaces some hosts; null restores the real ones.
export function setSourceHosts(patch: Partial<SourceHosts> | null): void {
  hosts = patch ? { ...hosts, ...patch } : { ...DEFAULT_SOURCE_HOSTS };
}

// The user agent of page, feed, service and podcast-cover requests: sites answer a desktop
// browser with their full page.
export const DESKTOP_BROWSER_UA =
  "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.0.0 Safari/537.36";

// Whether `host` is `domain` itself or one of its subdomains.
export function isHostOrSubdomain(host: string, domain: string): boolean {
  const h = host.toLowerCase();
  const d = domain.toLowerCase();
  return h === d || h.endsWith("." + d);
}
