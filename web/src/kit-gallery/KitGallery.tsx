import { useEffect, type ReactNode } from "react";
import {
  BookOpenIcon,
  FileTextIcon,
  HashIcon,
  ImageIcon,
  LibraryIcon,
  PlusIcon,
  SettingsIcon,
  XIcon,
} from "lucide-react";
import { toast } from "sonner";
import {
  AlertDialog,
  AlertDialogAction,
  AlertDialogCancel,
  AlertDialogContent,
  AlertDialogDescription,
  AlertDialogFooter,
  AlertDialogHeader,
  AlertDialogTitle,
  AlertDialogTrigger,
} from "@/components/ui/alert-dialog";
import {
  Attachment,
  AttachmentAction,
  AttachmentActions,
  AttachmentContent,
  AttachmentDescription,
  AttachmentGroup,
  AttachmentMedia,
  AttachmentTitle,
} from "@/components/ui/attachment";
import { Badge } from "@/components/ui/badge";
import { Book, BookDescription, BookHeader, BookTitle } from "@/components/ui/book";
import {
  Breadcrumb,
  BreadcrumbItem,
  BreadcrumbLink,
  BreadcrumbList,
  BreadcrumbPage,
  BreadcrumbSeparator,
} from "@/components/ui/breadcrumb";
import { Button } from "@/components/ui/button";
import {
  Card,
  CardAction,
  CardContent,
  CardDescription,
  CardFooter,
  CardHeader,
  CardTitle,
} from "@/components/ui/card";
import { Collapsible, CollapsibleContent, CollapsibleTrigger } from "@/components/ui/collapsible";
import {
  Command,
  CommandEmpty,
  CommandGroup,
  CommandItem,
  CommandList,
} from "@/components/ui/command";
import {
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  DialogTrigger,
} from "@/components/ui/dialog";
import {
  DropdownMenu,
  DropdownMenuCheckboxItem,
  DropdownMenuContent,
  DropdownMenuGroup,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuSeparator,
  DropdownMenuShortcut,
  DropdownMenuTrigger,
} from "@/components/ui/dropdown-menu";
import { Input } from "@/components/ui/input";
import { Popover, PopoverContent, PopoverTrigger } from "@/components/ui/popover";
import { Progress, ProgressLabel, ProgressValue } from "@/components/ui/progress";
import { ScrollArea } from "@/components/ui/scroll-area";
import {
  Select,
  SelectContent,
  SelectItem,
  SelectTrigger,
  SelectValue,
} from "@/components/ui/select";
import { Separator } from "@/components/ui/separator";
import {
  Sidebar,
  SidebarContent,
  SidebarFooter,
  SidebarGroup,
  SidebarGroupLabel,
  SidebarHeader,
  SidebarInset,
  SidebarMenu,
  SidebarMenuBadge,
  SidebarMenuButton,
  SidebarMenuItem,
  SidebarMenuSkeleton,
  SidebarMenuSub,
  SidebarMenuSubButton,
  SidebarMenuSubItem,
  SidebarProvider,
  SidebarRail,
  SidebarTrigger,
} from "@/components/ui/sidebar";
import { Skeleton } from "@/components/ui/skeleton";
import { Toaster } from "@/components/ui/sonner";
import { Switch } from "@/components/ui/switch";
import { Tooltip, TooltipContent, TooltipProvider, TooltipTrigger } from "@/components/ui/tooltip";
import {
  Timeline,
  TimelineContent,
  TimelineDate,
  TimelineHeader,
  TimelineIndicator,
  TimelineItem,
  TimelineSeparator,
  TimelineTitle,
} from "@/components/reui/timeline";

const variants = ["default", "outline", "secondary", "ghost", "destructive", "link"] as const;
const sizes = ["xs", "sm", "default", "lg"] as const;

function Section({
  title,
  children,
  className,
}: {
  title: string;
  children: ReactNode;
  className?: string;
}) {
  return (
    <Card size="sm" className={className} data-gallery={title}>
      <CardHeader>
        <CardTitle>{title}</CardTitle>
      </CardHeader>
      <CardContent className="flex flex-wrap items-center gap-2">{children}</CardContent>
    </Card>
  );
}

function GallerySidebar() {
  return (
    <Sidebar collapsible="icon">
      <SidebarHeader>
        <SidebarMenu>
          <SidebarMenuItem>
            <SidebarMenuButton size="lg" tooltip="Kit">
              <span className="flex size-7 items-center justify-center rounded-md bg-foreground text-background">
                <BookOpenIcon className="size-4" />
              </span>
              <span className="font-semibold">Kit gallery</span>
            </SidebarMenuButton>
          </SidebarMenuItem>
        </SidebarMenu>
      </SidebarHeader>
      <SidebarContent>
        <SidebarGroup>
          <SidebarGroupLabel>Library</SidebarGroupLabel>
          <SidebarMenu>
            <SidebarMenuItem>
              <SidebarMenuButton isActive tooltip="资料库">
                <LibraryIcon />
                <span>资料库</span>
              </SidebarMenuButton>
              <SidebarMenuSub>
                <SidebarMenuSubItem>
                  <SidebarMenuSubButton isActive render={<button type="button" />}>
                    <span>书架</span>
                  </SidebarMenuSubButton>
                </SidebarMenuSubItem>
                <SidebarMenuSubItem>
                  <SidebarMenuSubButton render={<button type="button" />}>
                    <span>订阅</span>
                  </SidebarMenuSubButton>
                </SidebarMenuSubItem>
              </SidebarMenuSub>
            </SidebarMenuItem>
            <SidebarMenuItem>
              <SidebarMenuButton tooltip="主题">
                <HashIcon />
                <span>主题</span>
              </SidebarMenuButton>
              <SidebarMenuBadge>12</SidebarMenuBadge>
            </SidebarMenuItem>
            <SidebarMenuItem>
              <SidebarMenuSkeleton showIcon />
            </SidebarMenuItem>
          </SidebarMenu>
        </SidebarGroup>
      </SidebarContent>
      <SidebarFooter>
        <SidebarMenu>
          <SidebarMenuItem>
            <SidebarMenuButton variant="outline" tooltip="设置">
              <SettingsIcon />
              <span>设置</span>
            </SidebarMenuButton>
          </SidebarMenuItem>
        </SidebarMenu>
      </SidebarFooter>
      <SidebarRail />
    </Sidebar>
  );
}

export function KitGallery() {
  useEffect(() => {
    toast.success("Toasts come from sonner");
  }, []);

  return (
    <TooltipProvider>
      <SidebarProvider>
        <GallerySidebar />
        <SidebarInset>
          <header className="flex h-12 items-center gap-2 border-b px-4">
            <SidebarTrigger />
            <Separator orientation="vertical" className="my-3" />
            <Breadcrumb>
              <BreadcrumbList>
                <BreadcrumbItem>
                  <BreadcrumbLink href="#top">资料库</BreadcrumbLink>
                </BreadcrumbItem>
                <BreadcrumbSeparator />
                <BreadcrumbItem>
                  <BreadcrumbPage>Component kit</BreadcrumbPage>
                </BreadcrumbItem>
              </BreadcrumbList>
            </Breadcrumb>
          </header>
          <div className="grid grid-cols-[1.25fr_1.25fr_1fr] items-start gap-3 p-3">
            <div className="flex min-w-0 flex-col gap-3">
              <Section title="Button">
                {variants.map((variant) => (
                  <Button key={variant} variant={variant}>
                    {variant}
                  </Button>
                ))}
                {sizes.map((size) => (
                  <Button key={size} size={size} variant="outline">
                    <PlusIcon data-icon="inline-start" />
                    {size}
                  </Button>
                ))}
                <Button size="icon" aria-label="Add">
                  <PlusIcon />
                </Button>
                <Button size="icon-sm" variant="ghost" aria-label="关闭">
                  <XIcon />
                </Button>
              </Section>
              <Section title="Input, select, switch, progress">
                <Input placeholder="搜索资料" className="w-48" />
                <Select defaultValue="epub">
                  <SelectTrigger size="sm">
                    <SelectValue />
                  </SelectTrigger>
                  <SelectContent>
                    <SelectItem value="epub">epub</SelectItem>
                    <SelectItem value="pdf">pdf</SelectItem>
                  </SelectContent>
                </Select>
                <Switch defaultChecked aria-label="On" />
                <Switch size="sm" aria-label="Off" />
                <Progress value={62} className="w-full">
                  <ProgressLabel>导入</ProgressLabel>
                  <ProgressValue />
                </Progress>
              </Section>
              <Section title="Attachment">
                <AttachmentGroup className="w-full">
                  <Attachment>
                    <AttachmentMedia>
                      <FileTextIcon />
                    </AttachmentMedia>
                    <AttachmentContent>
                      <AttachmentTitle>notes.pdf</AttachmentTitle>
                      <AttachmentDescription>2.4 MB</AttachmentDescription>
                    </AttachmentContent>
                    <AttachmentActions>
                      <AttachmentAction aria-label="Remove">
                        <XIcon />
                      </AttachmentAction>
                    </AttachmentActions>
                  </Attachment>
                  <Attachment state="uploading" size="sm">
                    <AttachmentMedia variant="image">
                      <ImageIcon />
                    </AttachmentMedia>
                    <AttachmentContent>
                      <AttachmentTitle>Uploading cover.png</AttachmentTitle>
                      <AttachmentDescription>38 %</AttachmentDescription>
                    </AttachmentContent>
                  </Attachment>
                  <Attachment state="error" size="xs">
                    <AttachmentMedia>
                      <FileTextIcon />
                    </AttachmentMedia>
                    <AttachmentContent>
                      <AttachmentTitle>broken.epub</AttachmentTitle>
                    </AttachmentContent>
                  </Attachment>
                  <Attachment state="idle">
                    <AttachmentMedia>
                      <PlusIcon />
                    </AttachmentMedia>
                    <AttachmentContent>
                      <AttachmentTitle>Drop a file</AttachmentTitle>
                    </AttachmentContent>
                  </Attachment>
                </AttachmentGroup>
              </Section>
              <Section title="Menu, tooltip">
                <DropdownMenu>
                  <DropdownMenuTrigger render={<Button variant="outline" />}>
                    Menu
                  </DropdownMenuTrigger>
                  <DropdownMenuContent>
                    <DropdownMenuGroup>
                      <DropdownMenuLabel>Book</DropdownMenuLabel>
                      <DropdownMenuItem>
                        Open <DropdownMenuShortcut>⌘O</DropdownMenuShortcut>
                      </DropdownMenuItem>
                      <DropdownMenuCheckboxItem checked>Pinned</DropdownMenuCheckboxItem>
                    </DropdownMenuGroup>
                    <DropdownMenuSeparator />
                    <DropdownMenuItem variant="destructive">Delete</DropdownMenuItem>
                  </DropdownMenuContent>
                </DropdownMenu>
                <Tooltip defaultOpen>
                  <TooltipTrigger render={<Button variant="secondary" />}>Tooltip</TooltipTrigger>
                  <TooltipContent>Shown on hover</TooltipContent>
                </Tooltip>
              </Section>
            </div>
            <div className="flex min-w-0 flex-col gap-3">
              <Card data-gallery="Card">
                <CardHeader>
                  <CardTitle>Card</CardTitle>
                  <CardDescription>Header, action, content and footer.</CardDescription>
                  <CardAction>
                    <Badge variant="secondary">new</Badge>
                  </CardAction>
                </CardHeader>
                <CardContent className="flex items-end gap-4">
                  <div data-gallery="book-xs">
                    <Book size="xs" color="paper" isStatic>
                      <BookHeader>
                        <Badge variant="outline">EPUB</Badge>
                      </BookHeader>
                      <BookTitle>栖页</BookTitle>
                      <BookDescription>把读过的东西，收成一个个问题</BookDescription>
                    </Book>
                  </div>
                  <Book
                    size="xs"
                    color="indigo"
                    overlay={
                      <span className="absolute top-2 right-2 size-2 rounded-full bg-danger" />
                    }
                  >
                    <BookTitle>Indigo</BookTitle>
                  </Book>
                </CardContent>
                <CardFooter className="justify-between gap-2">
                  <Dialog>
                    <DialogTrigger render={<Button variant="outline" size="sm" />}>
                      Dialog
                    </DialogTrigger>
                    <DialogContent>
                      <DialogHeader>
                        <DialogTitle>Dialog</DialogTitle>
                        <DialogDescription>Content with its close button.</DialogDescription>
                      </DialogHeader>
                      <DialogFooter showCloseButton />
                    </DialogContent>
                  </Dialog>
                  <AlertDialog>
                    <AlertDialogTrigger render={<Button variant="destructive" size="sm" />}>
                      Delete
                    </AlertDialogTrigger>
                    <AlertDialogContent size="sm">
                      <AlertDialogHeader>
                        <AlertDialogTitle>删除这本书？</AlertDialogTitle>
                        <AlertDialogDescription>Its highlights go too.</AlertDialogDescription>
                      </AlertDialogHeader>
                      <AlertDialogFooter>
                        <AlertDialogCancel>取消</AlertDialogCancel>
                        <AlertDialogAction variant="destructive">删除</AlertDialogAction>
                      </AlertDialogFooter>
                    </AlertDialogContent>
                  </AlertDialog>
                  <Popover>
                    <PopoverTrigger render={<Button variant="ghost" size="sm" />}>
                      Popover
                    </PopoverTrigger>
                    <PopoverContent className="p-3">A popover</PopoverContent>
                  </Popover>
                </CardFooter>
              </Card>
              <Section title="Skeleton, scroll area, collapsible">
                <div className="flex w-full items-center gap-2">
                  <Skeleton className="size-8 rounded-full" />
                  <Skeleton className="h-4 flex-1" />
                </div>
                <ScrollArea className="h-16 w-full rounded-md border">
                  <div className="p-2 text-sm">
                    {Array.from({ length: 8 }, (_, i) => (
                      <p key={i}>Line {i + 1}</p>
                    ))}
                  </div>
                </ScrollArea>
                <Collapsible defaultOpen className="w-full text-sm">
                  <CollapsibleTrigger render={<Button variant="link" size="xs" />}>
                    Collapsible
                  </CollapsibleTrigger>
                  <CollapsibleContent className="text-muted-foreground">
                    Its panel is open.
                  </CollapsibleContent>
                </Collapsible>
              </Section>
            </div>
            <div className="flex min-w-0 flex-col gap-3">
              <Section title="Badge">
                {variants.map((variant) => (
                  <Badge key={variant} variant={variant}>
                    {variant}
                  </Badge>
                ))}
              </Section>
              <Section title="Command">
                <Command className="ring-1 ring-foreground/10">
                  <CommandList>
                    <CommandEmpty>Nothing found</CommandEmpty>
                    <CommandGroup heading="Books">
                      <CommandItem data-checked="true">栖页</CommandItem>
                      <CommandItem>Reading notes</CommandItem>
                    </CommandGroup>
                  </CommandList>
                </Command>
              </Section>
              <Section title="Timeline">
                <Timeline value={2} className="w-full">
                  {["导入", "转写", "整理"].map((title, i) => (
                    <TimelineItem key={title} step={i + 1}>
                      <TimelineHeader>
                        <TimelineSeparator />
                        <TimelineDate>第 {i + 1} 步</TimelineDate>
                        <TimelineTitle>{title}</TimelineTitle>
                        <TimelineIndicator />
                      </TimelineHeader>
                      <TimelineContent>Step {i + 1}</TimelineContent>
                    </TimelineItem>
                  ))}
                </Timeline>
              </Section>
            </div>
          </div>
        </SidebarInset>
      </SidebarProvider>
      <Toaster />
    </TooltipProvider>
  );
}
