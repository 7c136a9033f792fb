// Opening an EPUB with epub.js so that a damaged file always answers. Left to itself epub.js
// waits for ever on a book whose package names files the archive lacks or cannot inflate:
// its archive never settles a read whose entry fails to inflate, its book is never ready
// when the contents file is missing, and a missing image shifts every later image's
// address onto the wrong file. Here every read settles, missing contents count as none, and
// a book without one readable spine item fails with its reason. Its own destroy revokes the
// wrong names (the files' paths instead of their addresses), so every address made for a
// book's files is revoked here when it is destroyed.
import type { Book } from "epubjs";
import type JSZip from "jszip";

export const NO_READABLE_CONTENT_MESSAGE = "此书没有可读的正文：书中列出的章节文件都缺失或已损坏";

// What epub.js keeps of its archive and package beyond its published types.
interface ArchiveInternals {
  zip: JSZip;
  urlCache: Record<string, string>;
  getText(url: string): Promise<string> | undefined;
  getBlob(url: string, mimeType?: string): Promise<Blob> | undefined;
  getBase64(url: string, mimeType?: string): Promise<string> | undefined;
  handleResponse(response: unknown, type: string): unknown;
  request(url: string, type?: string): Promise<unknown>;
  createUrl(url: string, options?: { base64?: boolean }): Promise<string>;
}
interface ResourcesInternals {
  urls: string[];
  replacementUrls: string[];
  settings: { resolver(href: string): string; replacements?: string };
  createUrl(url: string): Promise<string>;
  createCssFile(href: string): Promise<string | undefined>;
  replaceCss(): Promise<unknown>;
  substitute(content: string, url?: string): string;
}
interface ManifestItem {
  href: string;
  type: string;
}
interface PackagingInternals {
  navPath?: string;
  ncxPath?: string;
  toc?: unknown;
  manifest: Record<string, ManifestItem>;
}
interface BookInternals {
  archive: ArchiveInternals;
  resources: ResourcesInternals;
  packaging: PackagingInternals;
  spine: Book["spine"];
  unarchive(input: ArrayBuffer, encoding?: string): Promise<unknown>;
  loadNavigation(packaging: PackagingInternals): Promise<unknown>;
  replacements(): Promise<unknown>;
}

export interface SpineItem {
  href: string;
  url: string;
  idref: string;
  index: number;
}

const extensionOf = (url: string) => {
  const name = url.slice(url.lastIndexOf("/") + 1);
  const dot = name.lastIndexOf(".");
  return dot < 0 ? "" : name.slice(dot + 1);
};

// A read of the archive as a promise that settles: rejected for a missing entry, one that
// does not inflate, or an address that does not decode.
function settled<T>(url: string, read: () => Promise<T> | undefined): Promise<T> {
  try {
    return read() ?? Promise.reject(new Error("File not found in the epub: " + url));
  } catch (e) {
    return Promise.reject(e);
  }
}

// The blob addresses made for one book's files, revoked together when the book is
// destroyed; one made after that (a read still under way) is revoked as soon as it is made.
class BookAddresses {
  private readonly made = new Set<string>();
  private released = false;

  keep<T extends string | undefined>(address: T): T {
    if (!address?.startsWith("blob:")) return address;
    if (this.released) URL.revokeObjectURL(address);
    else this.made.add(address);
    return address;
  }

  release(): void {
    this.released = true;
    for (const address of this.made) URL.revokeObjectURL(address);
    this.made.clear();
  }
}

function settleArchive(archive: ArchiveInternals, addresses: BookAddresses): void {
  archive.request = (url, type) => {
    const kind = type || extensionOf(url);
    return settled<unknown>(url, () =>
      kind === "blob" ? archive.getBlob(url) : archive.getText(url),
    ).then((response) => archive.handleResponse(response, kind));
  };
  archive.createUrl = (url, options) => {
    const cached = archive.urlCache[url];
    if (cached !== undefined) return Promise.resolve(cached);
    const made = options?.base64
      ? settled(url, () => archive.getBase64(url))
      : settled(url, () => archive.getBlob(url)).then((blob) =>
          addresses.keep(URL.createObjectURL(blob)),
        );
    return made.then((address) => (archive.urlCache[url] = address));
  };
}

// The files of the manifest the archive does not hold, by their package addresses.
function missingFiles(book: Book): string[] {
  const internals = book as unknown as BookInternals;
  const { manifest } = internals.packaging;
  return Object.values(manifest)
    .map((item) => item.href)
    .filter((href) => {
      try {
        return !internals.archive.zip.file(decodeURIComponent(book.resolve(href).slice(1)));
      } catch {
        return true;
      }
    });
}

export function spineItems(book: Book): SpineItem[] {
  const items: SpineItem[] = [];
  book.spine.each((item: SpineItem) => items.push(item));
  return items;
}

export function mediaTypeOf(book: Book, item: SpineItem): string {
  return (book as unknown as BookInternals).packaging.manifest[item.idref]?.type ?? "";
}

// A spine item shown as a picture rather than as a page of text.
export const isPicture = (mediaType: string) => mediaType.toLowerCase().startsWith("image/");

export function readSpineFile(book: Book, item: SpineItem): Promise<Blob> {
  const archive = (book as unknown as BookInternals).archive;
  return settled(item.url ?? "", () => archive.getBlob(item.url));
}

// The address of a spine item's bytes, as the book's other files get theirs.
export function pictureAddress(book: Book, item: SpineItem): Promise<string> {
  return (book as unknown as BookInternals).archive.createUrl(item.url);
}

// Makes the book's own steps settle; called before it is opened.
function harden(book: Book): void {
  const internals = book as unknown as BookInternals;
  const addresses = new BookAddresses();
  const destroy = book.destroy.bind(book);
  book.destroy = () => {
    addresses.release();
    destroy();
  };
  const unarchive = internals.unarchive.bind(book);
  internals.unarchive = async (input, encoding) => {
    const opened = await unarchive(input, encoding);
    settleArchive(internals.archive, addresses);
    return opened;
  };
  // A contents file that is missing or unreadable leaves the book without contents.
  const loadNavigation = internals.loadNavigation.bind(book);
  internals.loadNavigation = (packaging) =>
    loadNavigation(packaging).catch((e) => {
      console.warn("[epub] 目录文件无法读取，按无目录处理:", e);
      return loadNavigation({
        ...packaging,
        navPath: undefined,
        ncxPath: undefined,
        toc: undefined,
      });
    });
  // The files' own addresses in the book's text are replaced by addresses of their bytes,
  // pairwise; a file that cannot be read keeps its own address (and shows as missing).
  internals.replacements = async () => {
    const resources = internals.resources;
    // Style sheets are written again with the files' addresses, each as a file of its own.
    const createCssFile = resources.createCssFile.bind(resources);
    resources.createCssFile = async (href) => addresses.keep(await createCssFile(href));
    book.spine.hooks.serialize.register(
      (output: string, section: { url: string; output: string }) => {
        section.output = resources.substitute(output, section.url);
      },
    );
    const made = await Promise.all(
      resources.urls.map((href) =>
        resources.createUrl(resources.settings.resolver(href)).catch(() => null),
      ),
    );
    resources.urls = resources.urls.filter((_, i) => made[i] !== null);
    resources.replacementUrls = made.filter((url): url is string => url !== null);
    await resources.replaceCss().catch((e: unknown) => console.warn("[epub] 样式表替换失败:", e));
  };
}

// The first spine item whose file can be read, or null.
async function firstReadable(book: Book): Promise<SpineItem | null> {
  for (const item of spineItems(book)) {
    try {
      await readSpineFile(book, item);
      return item;
    } catch {
      // the next one, then
    }
  }
  return null;
}

export async function openEpub(bytes: Uint8Array): Promise<Book> {
  const { default: ePub } = await import("epubjs");
  const buffer = bytes.buffer.slice(
    bytes.byteOffset,
    bytes.byteOffset + bytes.byteLength,
  ) as ArrayBuffer;
  // Opened explicitly: a book given its data in the constructor swallows an open failure
  // and never becomes ready.
  const book = ePub();
  harden(book);
  try {
    await book.open(buffer, "binary");
    await book.ready;
    const missing = missingFiles(book);
    if (missing.length > 0) console.warn("[epub] 书中缺少这些文件:", missing);
    if (!(await firstReadable(book))) throw new Error(NO_READABLE_CONTENT_MESSAGE);
  } catch (e) {
    book.destroy();
    throw e;
  }
  return book;
}
