-- Bands ("groups"), their members and invites, plus the helpers every later rule builds on.

-- Keeps updated_at honest for every table that has one.
create or replace function public.touch_updated_at() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  new.updated_at := now();
  return new;
end
$$;

-- The signed-in caller, or a German refusal.
create or replace function public.caller_id() returns uuid
language plpgsql stable
set search_path = ''
as $$
declare
  v_user uuid := auth.uid();
begin
  if v_user is null then
    raise exception 'Bitte melde dich an, um fortzufahren.';
  end if;
  return v_user;
end
$$;

create table public.groups (
  id uuid primary key default gen_random_uuid(),
  name text not null,
  -- Deleting an account must not take the whole band with it.
  owner_id uuid not null references auth.users (id) on delete restrict,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint groups_name_length check (char_length(name) between 1 and 100),
  constraint groups_name_trimmed check (name = btrim(name))
);
create index groups_owner_idx on public.groups (owner_id);

create table public.group_members (
  group_id uuid not null references public.groups (id) on delete cascade,
  user_id uuid not null references auth.users (id) on delete cascade,
  role text not null default 'member',
  created_at timestamptz not null default now(),
  primary key (group_id, user_id),
  constraint group_members_role check (role in ('owner', 'member'))
);
create index group_members_user_idx on public.group_members (user_id, group_id);

-- One open invite per band; only the token's SHA-256 is stored.
create table public.group_invites (
  group_id uuid primary key references public.groups (id) on delete cascade,
  token_hash text not null unique,
  created_by uuid not null references auth.users (id) on delete cascade,
  created_at timestamptz not null default now(),
  expires_at timestamptz not null,
  constraint group_invites_hash check (token_hash ~ '^[0-9a-f]{64}$')
);

create trigger groups_touch before update on public.groups
  for each row execute function public.touch_updated_at();

-- Membership test used by the row rules; definer rights so it can read group_members
-- without recursing into that table's own rules.
create or replace function public.is_group_member(p_group uuid) returns boolean
language sql stable
security definer
set search_path = ''
as $$
  select exists (
    select 1 from public.group_members m
    where m.group_id = p_group and m.user_id = auth.uid()
  )
$$;

-- Membership test for storage object names: the band id is the first path segment.
create or replace function public.is_member_of_path(p_name text) returns boolean
language sql stable
security definer
set search_path = ''
as $$
  select exists (
    select 1 from public.group_members m
    where m.group_id::text = split_part(p_name, '/', 1) and m.user_id = auth.uid()
  )
$$;

create or replace function public.require_group_member(p_group uuid) returns void
language plpgsql stable
security definer
set search_path = ''
as $$
begin
  perform public.caller_id();
  if p_group is null or not public.is_group_member(p_group) then
    raise exception 'Diese Band gibt es nicht, oder du bist kein Mitglied.';
  end if;
end
$$;

-- Inserting a band is the one direct write: the caller must be its owner, the name is checked
-- with German messages, and the owner becomes its first member.
create or replace function public.groups_before_insert() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  if auth.uid() is not null and new.owner_id is distinct from auth.uid() then
    raise exception 'Eine Band kannst du nur für dich selbst gründen.';
  end if;
  if new.name is null or btrim(new.name) = '' then
    raise exception 'Bitte gib der Band einen Namen.';
  end if;
  new.name := btrim(new.name);
  if char_length(new.name) > 100 then
    raise exception 'Der Bandname darf höchstens 100 Zeichen lang sein.';
  end if;
  new.created_at := now();
  new.updated_at := now();
  return new;
end
$$;

create or replace function public.groups_after_insert() returns trigger
language plpgsql
security definer
set search_path = ''
as $$
begin
  insert into public.group_members (group_id, user_id, role)
  values (new.id, new.owner_id, 'owner')
  on conflict (group_id, user_id) do update set role = 'owner';
  return null;
end
$$;

create trigger groups_check before insert on public.groups
  for each row execute function public.groups_before_insert();
create trigger groups_owner_joins after insert on public.groups
  for each row execute function public.groups_after_insert();

alter table public.groups enable row level security;
alter table public.group_members enable row level security;
alter table public.group_invites enable row level security;

-- The owner sees the new band before the membership row exists (insert … returning).
create policy groups_select on public.groups for select to authenticated
  using (owner_id = (select auth.uid()) or public.is_group_member(id));
create policy groups_insert on public.groups for insert to authenticated
  with check (owner_id = (select auth.uid()));

create policy group_members_select on public.group_members for select to authenticated
  using (public.is_group_member(group_id));
-- group_invites: no policy; tokens are reachable only through the procedures.

-- A new invite replaces the band's previous one and is valid for 7 days.
create or replace function public.create_group_invite(p_group uuid) returns text
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_user uuid := public.caller_id();
  v_token text := gen_random_uuid()::text;
begin
  perform public.require_group_member(p_group);
  if not exists (select 1 from public.groups g where g.id = p_group and g.owner_id = v_user) then
    raise exception 'Nur wer die Band gegründet hat, kann Freunde einladen.';
  end if;
  insert into public.group_invites (group_id, token_hash, created_by, created_at, expires_at)
  values (p_group, encode(sha256(convert_to(v_token, 'UTF8')), 'hex'), v_user, now(),
          now() + interval '7 days')
  on conflict (group_id) do update
    set token_hash = excluded.token_hash, created_by = excluded.created_by,
        created_at = excluded.created_at, expires_at = excluded.expires_at;
  return v_token;
end
$$;

create or replace function public.join_group(p_token text) returns uuid
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_user uuid := public.caller_id();
  v_token text := lower(btrim(coalesce(p_token, '')));
  v_group uuid;
begin
  if v_token !~ '^[0-9a-f]{8}-([0-9a-f]{4}-){3}[0-9a-f]{12}$' then
    raise exception 'Bitte einen gültigen Einladungslink oder Code eingeben.';
  end if;
  select i.group_id into v_group
  from public.group_invites i
  where i.token_hash = encode(sha256(convert_to(v_token, 'UTF8')), 'hex')
    and i.expires_at > now();
  if v_group is null then
    raise exception 'Diese Einladung ist ungültig oder abgelaufen. Bitte frag nach einem neuen Link.';
  end if;
  insert into public.group_members (group_id, user_id, role)
  values (v_group, v_user, 'member')
  on conflict (group_id, user_id) do nothing;
  return v_group;
end
$$;
